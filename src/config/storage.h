#pragma once
// Where config.toml keeps its companions. Loading and saving are AppConfig's own operations
// (`AppConfig::from_validated_toml`, `AppConfig::load_or_default`, `AppConfig::save`, declared in
// app_config.h and defined in storage.cpp):
//
// - load_or_default: a name that does not exist gives the defaults; a file that reads, parses and
//   validates is returned and its validated bytes become the last-good copy (written atomically,
//   0600); a file that cannot be read (too large, not a regular file, a symbolic link to a missing
//   file, unreadable), fails, or is empty, falls back
//   to a usable last-good copy with one ERROR event (quoting nothing of the file but keys of the
//   model and punctuation), else returns the file's own error (with that log form, `Error::log_text`).
// - save: validates, refuses a TOML text the loader could not read back (over the cap below),
//   writes it to the hidden temporary file (0600, O_NOFOLLOW),
//   flushes it, copies the old file to last-good only when that file loads cleanly (and to
//   ".rejected" when it does not; an empty one to neither), renames the temporary file over the
//   path and flushes the directory. A save that fails at any step removes its temporary file.
// Every file is read without blocking, only when regular, and at most MAX_CONFIG_FILE_BYTES.
//
// Two saves to the same path must not overlap: they share the temporary file.

#include <cstddef>
#include <filesystem>

namespace halvoro::config {

// A configuration is a few kilobytes; a larger file is no configuration (nor read into memory),
// so no save may write one.
inline constexpr std::size_t MAX_CONFIG_FILE_BYTES = std::size_t{4} << 20;

// `path` with its file name followed by ".last-good"; when the path has no file name, or one that
// is not valid UTF-8, "config.toml.last-good" (appended to the path when it has no file name).
std::filesystem::path last_good_config_path(const std::filesystem::path& path);

// "." + the file name + ".tmp" beside `path`, with the same rule for a missing or non-UTF-8 name.
std::filesystem::path temp_config_path(const std::filesystem::path& path);

// The file name + ".rejected" beside `path` (same rule): where a save keeps a file that did not
// load before it replaces it.
std::filesystem::path rejected_config_path(const std::filesystem::path& path);

// Whether the file at `path` reads and is empty or white space only (caught half-written, say).
bool is_blank_config_file(const std::filesystem::path& path);

}  // namespace halvoro::config
