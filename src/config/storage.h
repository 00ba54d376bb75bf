#pragma once
// Where config.toml keeps its companions. Loading and saving are AppConfig's own operations
// (`AppConfig::from_validated_toml`, `AppConfig::load_or_default`, `AppConfig::save`, declared in
// app_config.h and defined in storage.cpp):
//
// - load_or_default: a missing file gives the defaults; a file that reads, parses and validates is
//   returned and its validated bytes become the last-good copy (written atomically, 0600); a file
//   that fails falls back to a usable last-good copy with one ERROR event (the credential masked),
//   else returns the file's own error.
// - save: validates, writes the pretty TOML to the hidden temporary file (0600, O_NOFOLLOW),
//   flushes it, copies the old file to last-good only when that file loads cleanly, renames the
//   temporary file over the path and flushes the directory.
//
// Two saves to the same path must not overlap: they share the temporary file.

#include <filesystem>

namespace halvoro::config {

// `path` with its file name followed by ".last-good"; when the path has no file name, or one that
// is not valid UTF-8, "config.toml.last-good" (appended to the path when it has no file name).
std::filesystem::path last_good_config_path(const std::filesystem::path& path);

// "." + the file name + ".tmp" beside `path`, with the same rule for a missing or non-UTF-8 name.
std::filesystem::path temp_config_path(const std::filesystem::path& path);

}  // namespace halvoro::config
