/*
 * Locates the resource and documents directories, then makes sure a config.toml exists and
 * publishes both directories as environment variables. The copy step takes the directories as
 * input and gives up early when either is unknown. The variables are set only once the target is
 * in place, so a failed copy leaves them as they were. Call it before other threads run, since
 * setenv must not race with getenv.
 */
#include "host/bootstrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace halvoro::host {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

// Copies src to dst, creating dst with owner-only permissions: the file will hold the board's
// credential. Fails when dst appeared in the meantime, so an existing file is never replaced.
std::error_code copy_owner_only(const fs::path& src, const fs::path& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {errno, std::generic_category()};
  // O_EXCL makes an existing path, even a dangling link, fail with EEXIST, and the mode applies at
  // creation, so the file is at no moment open to other users.
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    // close may overwrite errno, so it is saved first.
    int e = errno;
    ::close(in);
    return {e, std::generic_category()};
  }
  std::error_code result;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = {errno, std::generic_category()};
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked: if 4096 of 65536 go out, the next round starts at buf
    // + 4096.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        result = {errno, std::generic_category()};
        break;
      }
      off += w;
    }
    if (result) break;
  }
  if (!result && ::fsync(out) != 0) result = {errno, std::generic_category()};
  ::close(in);
  if (::close(out) != 0 && !result) result = {errno, std::generic_category()};
  // A partial file left here would pass for an existing config at the next start and not be copied
  // again.
  if (result) ::unlink(dst.c_str());
  return result;
}

}  // namespace

void system_log(const char* line) { std::fprintf(stderr, "halvoro: %s\n", line); }

HostDirs host_dirs() {
  HostDirs dirs;
  if (auto dir = program_dir()) {
    std::error_code ec;
    // Run from the build tree, the resources sit beside the program; installed, in ../share.
    for (const fs::path& candidate : {*dir / "share" / "halvoro", dir->parent_path() / "share" / "halvoro"}) {
      if (fs::is_directory(candidate, ec)) {
        dirs.resource_dir = candidate;
        break;
      }
    }
  }
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An empty or relative value is ignored, and HOME decides.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    dirs.documents_dir = fs::path(xdg) / "halvoro";
  } else if (home && *home) {
    dirs.documents_dir = fs::path(home) / ".local" / "share" / "halvoro";
  }
  return dirs;
}

std::optional<fs::path> copy_bundled_config(const HostDirs& dirs, std::string* unusable_documents) {
  if (!dirs.documents_dir || !dirs.resource_dir) return std::nullopt;
  const fs::path bundled = *dirs.resource_dir / "config.toml";
  std::error_code ec;
  if (!fs::is_regular_file(bundled, ec)) return std::nullopt;

  const fs::path target = *dirs.documents_dir / "config.toml";
  // symlink_status does not follow links, so a dangling link counts as present and is left alone.
  // A status that cannot be read counts as absent, and the copy attempt then yields the error.
  if (!fs::exists(fs::symlink_status(target, ec))) {
    fs::create_directories(*dirs.documents_dir, ec);
    std::error_code copy_error = ec ? ec : copy_owner_only(bundled, target);
    if (copy_error) {
      system_log(("Failed to copy bundled config: " + copy_error.message()).c_str());
      if (unusable_documents) *unusable_documents = copy_error.message();
      return std::nullopt;
    }
  }
  ::setenv("HALVORO_RESOURCE_DIR", dirs.resource_dir->c_str(), 1);
  ::setenv("HALVORO_CONFIG_DIR", dirs.documents_dir->c_str(), 1);
  return target;
}

std::optional<fs::path> copy_bundled_config() { return copy_bundled_config(host_dirs(), nullptr); }

}  // namespace halvoro::host
