/*
 * Reads whole files under a size cap and replaces files through a flushed temporary, on plain
 * POSIX calls that report failure as errno values. A read checks the opened descriptor rather than
 * the path, then loops until end of file. A replacement goes through write_flushed, the rename and
 * then a flush of the directory, in that order, so the new name never points at bytes not yet
 * flushed. Two process-wide atomics let a test make one of these steps fail, and each write step
 * consults them through injected().
 */
#include "src/base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace halvoro::file_io {
namespace {

constexpr int NO_STEP = -1;
// NO_STEP is -1, which matches no WriteStep, so injected() yields 0 and writes run normally until
// a test arms a step.
std::atomic<int> g_failing_step{NO_STEP};
std::atomic<int> g_failing_error{0};

// The errno a test made `step` fail with, or 0.
int injected(WriteStep step) {
  return g_failing_step.load() == static_cast<int>(step) ? g_failing_error.load() : 0;
}

int full_flush(int fd) {
#ifdef __APPLE__
  // fsync leaves the data in the drive's own cache there; F_FULLFSYNC empties it too.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

bool name_exists(const std::filesystem::path& path) {
  // lstat looks at the link itself, so a dangling link counts as present. Any lstat error, a
  // denied parent directory included, reads as absent.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::expected<std::string, ReadError> read_regular(const std::filesystem::path& path, std::size_t max_bytes) {
  const auto failure = [](int err) {
    return std::unexpected(ReadError{err == ENOENT ? ReadError::Kind::missing : ReadError::Kind::failed, err, 0});
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  // Closes the descriptor on every return below. failure(errno) takes its argument before this
  // destructor runs, so close cannot overwrite the reported error.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(errno);
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(ReadError{ReadError::Kind::not_regular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, 0});
  }
  const auto size = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  if (size > max_bytes) return std::unexpected(ReadError{ReadError::Kind::too_large, EFBIG, size});

  // One byte past the cap notices a file that grew after fstat.
  std::string out;
  // With a cap of 10 and a file of 4 bytes the buffer starts at 5: the first read can take all 4,
  // and the spare byte lets the next one see end of file without growing.
  out.resize(std::min<std::size_t>(max_bytes + 1, static_cast<std::size_t>(size) + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      // The buffer never exceeds max_bytes + 1, so a full one of that size already proves the file
      // is over the cap. A file that reports size 0 but has content starts with 1 byte, then grows
      // to 4096 and doubles, within that limit.
      if (out.size() > max_bytes) break;
      out.resize(std::min(max_bytes + 1, std::max<std::size_t>(out.size() * 2, 4096)));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > max_bytes) return std::unexpected(ReadError{ReadError::Kind::too_large, EFBIG, used});
  out.resize(used);
  return out;
}

std::expected<std::string, int> read_all(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = read_regular(path, max_bytes);
  if (!bytes) return std::unexpected(bytes.error().error);
  return std::move(*bytes);
}

int write_flushed(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  if (const int err = injected(WriteStep::open)) return err;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  auto fail_with = [fd](int err) {
    ::close(fd);
    return err;
  };
  // A file left by an earlier write keeps the mode it was created with; set it before writing.
  if (::fchmod(fd, mode) != 0) return fail_with(errno);
  if (const int err = injected(WriteStep::write)) return fail_with(err);
  std::size_t done = 0;
  // write may accept only part of the bytes, so the loop continues from `done`; an interrupted
  // call is simply repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_with(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (const int err = injected(WriteStep::flush)) return fail_with(err);
  if (const int err = full_flush(fd)) return fail_with(err);
  // Linux closes the descriptor even when close reports an error; it is never closed twice.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  // Checked after the real close, so an injected close failure does not leak the descriptor.
  if (const int err = injected(WriteStep::close)) return err;
  return 0;
}

int replace_file(const std::filesystem::path& target, const std::filesystem::path& temp, std::string_view bytes,
                 mode_t mode, const std::function<void()>& before_rename) {
  const auto remove_temp = [&](int err) {
    // Only a file: a link or a directory standing at the name (the open refused it) is not ours.
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(temp.c_str());
    return err;
  };
  if (const int err = write_flushed(temp, bytes, mode)) return remove_temp(err);
  if (before_rename) before_rename();
  if (const int err = injected(WriteStep::rename)) return remove_temp(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return remove_temp(errno);
  // A bare file name has an empty parent path, which open would reject; "." stands for the current
  // directory.
  const std::filesystem::path dir = target.parent_path();
  flush_directory(dir.empty() ? std::filesystem::path(".") : dir);
  return 0;
}

void flush_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)full_flush(fd);
  ::close(fd);
}

ScopedWriteFailure::ScopedWriteFailure(WriteStep step, int error) {
  // The error is stored before the step that arms it, so a thread that sees the step also finds
  // its errno.
  g_failing_error.store(error);
  g_failing_step.store(static_cast<int>(step));
}

ScopedWriteFailure::~ScopedWriteFailure() {
  g_failing_step.store(NO_STEP);
  g_failing_error.store(0);
}

}  // namespace halvoro::file_io
