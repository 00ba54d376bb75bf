// The board program as the host starts it, for the whole-program remote-management test: before
// the host's own steps it trusts the certificate of the test's loopback service, named by
// HALVORO_TEST_EXTRA_CA. Built only with the tests; the shipped program has no such seam.
#include <cstdlib>
#include <string>

#include "host/bootstrap.h"
#include "src/ios_host/entry.h"
#include "src/net/http.h"
#include "src/ui/kit/font_probe.h"

int main(int argc, char** argv) {
  if (auto code = halvoro::ui::kit::serve_font_probe(argc, argv)) return *code;
  if (const char* ca = std::getenv("HALVORO_TEST_EXTRA_CA"); ca && *ca) halvoro::net::trust_extra_ca_for_tests(std::string(ca));
  int status = 0;
  if (auto path = halvoro::host::copy_bundled_config()) {
    ::setenv("HALVORO_CONFIG", path->c_str(), 1);
    status = halvoro_start_with_config_path(path->c_str());
  } else {
    halvoro::host::system_log("no config.toml could be provided; the core's default path handling is used");
    status = halvoro_start();
  }
  return status;
}
