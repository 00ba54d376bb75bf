// config.toml on disk: loading with the last-good fallback, and saving through a flushed hidden
// temporary file and a rename so that a crash leaves the old file or the new one, never a torn
// one. Every file that can hold the board's credential is created owner-only.

#include "src/config/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/app_config.h"
#include "src/config/readers/document_readers.h"
#include "src/config/toml_writer.h"

namespace halvoro::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FALLBACK_NAME = "config.toml";
constexpr mode_t OWNER_ONLY = 0600;

bool has_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

std::string config_file_name(const fs::path& path) {
  if (!has_file_name(path)) return std::string(FALLBACK_NAME);
  std::string name = path.filename().native();
  return unicode::is_valid_utf8(name) ? name : std::string(FALLBACK_NAME);
}

fs::path beside(const fs::path& path, const std::string& name) {
  return has_file_name(path) ? path.parent_path() / name : path / name;
}

fs::path directory_of(const fs::path& path) {
  const fs::path dir = has_file_name(path) ? path.parent_path() : path;
  return dir.empty() ? fs::path(".") : dir;
}

Error io_error(int err) { return Error(std::system_category().message(err)); }

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The whole file, or the errno of the failure.
std::expected<std::string, int> read_all(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(err);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

int full_flush(int fd) {
#ifdef __APPLE__
  // fsync leaves the data in the drive's own cache there; F_FULLFSYNC empties it too.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Creates or truncates `path` owner-only (never through a symbolic link), writes `bytes` and
// flushes them to stable storage. Returns 0 or the errno of the failure.
int write_flushed(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, OWNER_ONLY);
  if (fd < 0) return errno;
  auto fail_with = [fd](int err) {
    ::close(fd);
    return err;
  };
  // A file left by an earlier save keeps the mode it was created with; narrow it before writing.
  if (::fchmod(fd, OWNER_ONLY) != 0) return fail_with(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_with(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (const int err = full_flush(fd)) return fail_with(err);
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

// Makes a completed rename durable. Best effort: the new file is in place whatever happens here.
void flush_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)full_flush(fd);
  ::close(fd);
}

// Replaces the last-good copy with `bytes` in one step (its own temporary file, flush, rename).
// Failures are ignored: the copy is a convenience, never a reason to fail a load or a save.
void write_last_good(const fs::path& config_path, std::string_view bytes) {
  const fs::path last_good = last_good_config_path(config_path);
  const fs::path temp = beside(config_path, "." + config_file_name(config_path) + ".last-good.tmp");
  if (write_flushed(temp, bytes) != 0 || ::rename(temp.c_str(), last_good.c_str()) != 0) {
    ::unlink(temp.c_str());
    return;
  }
  flush_directory(directory_of(config_path));
}

// A rejected file: the error for the caller and its text for a log line, where the TOML error's
// quoted line has the credential masked.
struct Rejection {
  Error error;
  std::string log_text;
};

std::expected<AppConfig, Rejection> validate_bytes(std::string_view bytes) {
  TomlResult<AppConfig> parsed = parse_app_config_bytes(bytes);
  if (!parsed) return std::unexpected(Rejection{Error(parsed.error().text()), parsed.error().log_text()});
  AppConfig config = std::move(*parsed);
  config.normalize_runtime();
  const std::vector<std::string> messages = config.validation_errors();
  if (!messages.empty()) {
    Error error("configuration validation failed:\n" + join_lines(messages));
    std::string text = error.to_string();
    return std::unexpected(Rejection{std::move(error), std::move(text)});
  }
  return config;
}

}  // namespace

fs::path last_good_config_path(const fs::path& path) { return beside(path, config_file_name(path) + ".last-good"); }

fs::path temp_config_path(const fs::path& path) { return beside(path, "." + config_file_name(path) + ".tmp"); }

Result<AppConfig> AppConfig::from_validated_toml(std::string_view bytes) {
  auto config = validate_bytes(bytes);
  if (!config) return std::unexpected(std::move(config.error().error));
  return std::move(*config);
}

Result<AppConfig> AppConfig::load_or_default(const fs::path& path) {
  std::expected<std::string, int> bytes = read_all(path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return AppConfig::defaults();
    return std::unexpected(io_error(bytes.error()));
  }
  auto config = validate_bytes(*bytes);
  if (config) {
    // The bytes that passed, not a second read of a file that may have changed since.
    write_last_good(path, *bytes);
    return std::move(*config);
  }
  // Every caller of a failed load logs its error (start-up, hot reload), so it carries the text
  // with the credential masked.
  const fs::path last_good = last_good_config_path(path);
  std::expected<std::string, int> fallback_bytes = read_all(last_good);
  if (!fallback_bytes) return std::unexpected(Error(std::move(config.error().log_text)));
  auto fallback = validate_bytes(*fallback_bytes);
  if (!fallback) return std::unexpected(Error(std::move(config.error().log_text)));
  log::error(log::target::CONFIG, "configuration " + path.string() + " is invalid (" + config.error().log_text +
                                      "); using last-known-good " + last_good.string());
  return std::move(*fallback);
}

Result<void> AppConfig::save(const fs::path& path) const {
  const std::vector<std::string> messages = validation_errors();
  if (!messages.empty()) return fail("configuration is invalid:\n" + join_lines(messages));
  Result<std::string> text = write_app_config_toml(*this, TomlLayout::pretty);
  if (!text) return std::unexpected(std::move(text.error()));

  const fs::path temp = temp_config_path(path);
  if (const int err = write_flushed(temp, *text)) return std::unexpected(io_error(err));

  // Only a file that loads cleanly may replace the last good copy; a broken one never does.
  if (std::expected<std::string, int> old = read_all(path); old && validate_bytes(*old)) write_last_good(path, *old);

  if (::rename(temp.c_str(), path.c_str()) != 0) return std::unexpected(io_error(errno));
  flush_directory(directory_of(path));
  return {};
}

}  // namespace halvoro::config
