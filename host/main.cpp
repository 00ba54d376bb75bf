// The Linux host program: find or create config.toml in the documents directory, publish the
// directories, and hand over to the core's entry point, which runs the board until it closes.
#include <cstdlib>
#include <string>

#include "host/bootstrap.h"
#include "src/base/log.h"
#include "src/ios_host/entry.h"
#include "src/ui/kit/font_probe.h"

int main(int argc, char** argv) {
  // Started again by itself to check a font file: that and nothing else.
  if (auto code = halvoro::ui::kit::serve_font_probe(argc, argv)) return *code;
  const auto dirs = halvoro::host::host_dirs();
  std::string unusable_documents;
  int status = 0;
  if (auto path = halvoro::host::copy_bundled_config(dirs, &unusable_documents)) {
    ::setenv("HALVORO_CONFIG", path->c_str(), 1);
    status = halvoro_start_with_config_path(path->c_str());
  } else if (!unusable_documents.empty()) {
    // The configuration, with the board's credential, can be neither read nor kept there. Running
    // on would show another place's times from the defaults, its settings could never be saved,
    // and the working directory's config.toml is not the owner's: the board stops and says why.
    halvoro::ios_host::init_logging_once();
    halvoro::log::error(halvoro::log::target::IOS_HOST,
                        "cannot use the documents folder " + dirs.documents_dir->string() + ": " + unusable_documents +
                            "; the board does not start");
    status = 1;
  } else {
    halvoro::host::system_log("no config.toml could be provided; the core's default path handling is used");
    status = halvoro_start();
  }
  // A board that could not open its window says so to whoever started it.
  return status;
}
