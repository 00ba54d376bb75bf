#pragma once
// Whole-file reads and atomic file updates: a hidden temporary file beside the target, flushed,
// then renamed over it, and removed again whenever a step fails.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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

// Whether `path` names something itself, a symbolic link included, even when what the link points
// to is missing.
bool name_exists(const std::filesystem::path& path);

// Creates or truncates `path` (never through a symbolic link) with exactly `mode`, writes `bytes`
// and flushes them to stable storage. Returns 0 or the errno of the failure; the file is left as
// the failure found it (see replace_file, which cleans up).
int write_flushed(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Replaces `target` with `bytes` in one step: `temp` (beside it) is written as by write_flushed,
// `before_rename` runs, `temp` is renamed over `target` and the directory flushed. Returns 0 or the
// errno of the failure. A failure at any step (open, write, flush, close, rename) removes `temp`
// again, so a full disk or a read-only folder never leaves a partial file behind; `target` is then
// unchanged.
int replace_file(const std::filesystem::path& target, const std::filesystem::path& temp, std::string_view bytes,
                 mode_t mode, const std::function<void()>& before_rename = {});

// Makes a completed rename durable. Best effort: the renamed file is in place whatever happens.
void flush_directory(const std::filesystem::path& dir);

// [SECTION] Test seam

// The steps of a write, in order.
enum class WriteStep { open, write, flush, close, rename };

// While alive, every write through this layer fails at `step` with `error` (ENOSPC stands for a
// full disk), after the steps before it really ran: a failure CI cannot provoke otherwise, since
// it runs as root. One at a time; for tests only.
class ScopedWriteFailure {
 public:
  ScopedWriteFailure(WriteStep step, int error);
  ~ScopedWriteFailure();
  ScopedWriteFailure(const ScopedWriteFailure&) = delete;
  ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

}  // namespace halvoro::file_io
