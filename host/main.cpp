// The Linux host program: find or create config.toml in the documents directory, publish the
// directories, and hand over to the core's entry point, which runs the board until it closes.
#include <cstdlib>

#include "host/bootstrap.h"
#include "src/ios_host/entry.h"

int main() {
  if (auto path = halvoro::host::copy_bundled_config()) {
    ::setenv("HALVORO_CONFIG", path->c_str(), 1);
    halvoro_start_with_config_path(path->c_str());
  } else {
    halvoro::host::system_log("no config.toml could be provided; the core's default path handling is used");
    halvoro_start();
  }
  return 0;
}
