#pragma once
// Whole-file reads and flushed writes, the pieces of the board's atomic file updates (a hidden
// temporary file beside the target, flushed, then renamed over it).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace halvoro::file_io {

// Why a capped read of a regular file failed.
struct ReadError {
  enum class Kind { missing, not_regular, too_large, failed };
  Kind kind = Kind::failed;
  int error = 0;           // the errno, for `missing` and `failed`
  std::uint64_t size = 0;  // what the file holds at least, for `too_large`
};

// The whole of a regular file of at most `max_bytes`. It is opened without blocking, so a FIFO or
// a device where a file is expected never stalls the caller, and anything but a regular file (a
// directory, a FIFO, a device, also behind a link) is refused before a byte is read.
std::expected<std::string, ReadError> read_regular(const std::filesystem::path& path, std::size_t max_bytes);

// The cap of a read that names none.
inline constexpr std::size_t DEFAULT_MAX_READ_BYTES = std::size_t{16} << 20;

// The same with the failure as an errno: EISDIR for a directory, EINVAL for another file that is
// not regular, EFBIG for one over the cap.
std::expected<std::string, int> read_all(const std::filesystem::path& path,
                                         std::size_t max_bytes = DEFAULT_MAX_READ_BYTES);

// Creates or truncates `path` (never through a symbolic link) with exactly `mode`, writes `bytes`
// and flushes them to stable storage. Returns 0 or the errno of the failure.
int write_flushed(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Makes a completed rename durable. Best effort: the renamed file is in place whatever happens.
void flush_directory(const std::filesystem::path& dir);

}  // namespace halvoro::file_io
