// The Linux host program: find or create config.toml in the documents directory, publish the
// directories, and hand over to the core's entry point, which runs the board until it closes.
#include <cstdlib>

#include "host/bootstrap.h"
#include "src/ios_host/entry.h"
#include "src/ui/kit/font_probe.h"

int main(int argc, char** argv) {
  // Started again by itself to check a font file: that and nothing else.
  if (auto code = halvoro::ui::kit::serve_font_probe(argc, argv)) return *code;
  int status = 0;
  if (auto path = halvoro::host::copy_bundled_config()) {
    ::setenv("HALVORO_CONFIG", path->c_str(), 1);
    status = halvoro_start_with_config_path(path->c_str());
  } else {
    halvoro::host::system_log("no config.toml could be provided; the core's default path handling is used");
    status = halvoro_start();
  }
  // A board that could not open its window says so to whoever started it.
  return status;
}
