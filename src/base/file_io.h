#pragma once
// Whole-file reads and flushed writes, the pieces of the board's atomic file updates (a hidden
// temporary file beside the target, flushed, then renamed over it).

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvoro::file_io {

// The whole file, or the errno of the failure.
std::expected<std::string, int> read_all(const std::filesystem::path& path);

// Creates or truncates `path` (never through a symbolic link) with exactly `mode`, writes `bytes`
// and flushes them to stable storage. Returns 0 or the errno of the failure.
int write_flushed(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Makes a completed rename durable. Best effort: the renamed file is in place whatever happens.
void flush_directory(const std::filesystem::path& dir);

}  // namespace halvoro::file_io
