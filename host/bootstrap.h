#pragma once
// The host's side of start-up: make sure config.toml exists in the documents directory (copied from
// the bundled default on first launch) and publish the resource and documents directories.

#include <filesystem>
#include <optional>
#include <string>

namespace halvoro::host {

struct HostDirs {
  // Where the program's resources live: the installed share/halvoro, or the build tree's copy.
  std::optional<std::filesystem::path> resource_dir;
  // The owner's documents directory: $XDG_DATA_HOME/halvoro, by default ~/.local/share/halvoro.
  std::optional<std::filesystem::path> documents_dir;
};

// The directories of this process, found from the program's own location and the environment.
HostDirs host_dirs();

// Returns the path of config.toml in the documents directory, copying the bundled default there
// (owner-only) when it is missing, and sets HALVORO_RESOURCE_DIR and HALVORO_CONFIG_DIR. Returns
// nothing, and sets no variable, when a directory is unknown, the bundle holds no config.toml, or
// the copy fails; then, when the documents directory is known but could not take the copy (it
// cannot be read or written, or its path runs through a file), `unusable_documents` gets why.
std::optional<std::filesystem::path> copy_bundled_config(const HostDirs& dirs, std::string* unusable_documents = nullptr);
std::optional<std::filesystem::path> copy_bundled_config();

// Writes a line of the host's own (outside the core's logging, which is not set up yet).
void system_log(const char* line);

}  // namespace halvoro::host
