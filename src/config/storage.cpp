// config.toml on disk: loading with the last-good fallback, and saving through a flushed hidden
// temporary file and a rename so that a crash leaves the old file or the new one, never a torn
// one. Every file that can hold the board's credential is created owner-only.

#include "src/config/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "src/base/file_io.h"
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
constexpr std::size_t MAX_CONFIG_BYTES = MAX_CONFIG_FILE_BYTES;
constexpr std::string_view BLANK_CONFIG_TEXT = "configuration file is empty";
constexpr std::string_view DANGLING_LINK_TEXT = "configuration file is a symbolic link to a missing file";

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

// "." + the file name + `suffix`, appended piece by piece: GCC 12 at -O2 warns falsely
// (-Wrestrict) on "." + std::string.
std::string hidden_name(const fs::path& path, std::string_view suffix) {
  std::string name(1, '.');
  name += config_file_name(path);
  name += suffix;
  return name;
}

Error io_error(int err) { return Error(std::system_category().message(err)); }

std::string over_the_limit(std::uint64_t bytes) {
  return std::to_string(bytes) + " bytes, more than the limit of " + std::to_string(MAX_CONFIG_BYTES) + " bytes";
}

// Why the configuration file could not be read, as the load reports it.
Error read_error(const file_io::ReadError& e) {
  using Kind = file_io::ReadError::Kind;
  if (e.kind == Kind::too_large) return Error("configuration file is too large: " + over_the_limit(e.size));
  if (e.kind == Kind::not_regular && e.error != EISDIR) return Error("configuration file is not a regular file");
  return io_error(e.error);
}

// "{heading}\n" + the messages one per line, as the owner's text with its log form beside it.
Error validation_error(std::string_view heading, const std::vector<MaskedText>& messages) {
  MaskedText text = MaskedText::own(heading);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    text += "\n";
    text += messages[i];
  }
  Error error(text.text());
  error.with_log_text(text.masked());
  return error;
}

// Replaces the last-good copy with `bytes` in one step (its own temporary file, flush, rename).
// Failures are ignored: the copy is a convenience, never a reason to fail a load or a save.
void write_last_good(const fs::path& config_path, std::string_view bytes) {
  (void)file_io::replace_file(last_good_config_path(config_path),
                              beside(config_path, hidden_name(config_path, ".last-good.tmp")), bytes, OWNER_ONLY);
}

// A rejected file: the error for the caller (the owner's own text, with its log form) and that
// log form, which quotes nothing of the file but keys of the model and punctuation: whatever key
// or spelling a pasted credential stands under, it never reaches a log line.
struct Rejection {
  Error error;
  std::string log_text;
};

std::expected<AppConfig, Rejection> validate_bytes(std::string_view bytes) {
  TomlResult<AppConfig> parsed = parse_app_config_bytes(bytes);
  if (!parsed) {
    std::string log_text = parsed.error().log_text();
    Error error(parsed.error().text());
    error.with_log_text(log_text);
    return std::unexpected(Rejection{std::move(error), std::move(log_text)});
  }
  AppConfig config = std::move(*parsed);
  config.normalize_runtime();
  const std::vector<MaskedText> messages = config.validation_messages();
  if (!messages.empty()) {
    Error error = validation_error("configuration validation failed:", messages);
    std::string log_text = error.log_text();
    return std::unexpected(Rejection{std::move(error), std::move(log_text)});
  }
  return config;
}

// Empty or white space only: a file being written in place (truncated, not yet filled) or one
// emptied by accident. It loads as the defaults, so it must never pass for a good configuration.
bool is_blank(std::string_view bytes) {
  return unicode::trim(bytes).empty();
}

// Keeps a file that did not load beside the configuration before a save replaces it: an owner's
// broken hand edit is never lost silently. Replaced by the next such save; failures are ignored.
void keep_rejected(const fs::path& config_path, std::string_view bytes) {
  const fs::path rejected = rejected_config_path(config_path);
  const fs::path temp = beside(config_path, hidden_name(config_path, ".rejected.tmp"));
  if (file_io::replace_file(rejected, temp, bytes, OWNER_ONLY) != 0) {
    log::warn(log::target::CONFIG, "could not keep the configuration that did not load as " + rejected.string());
    return;
  }
  log::warn(log::target::CONFIG,
            "the configuration that did not load was kept as " + rejected.string() + " before it was replaced");
}

}  // namespace

fs::path rejected_config_path(const fs::path& path) { return beside(path, config_file_name(path) + ".rejected"); }

bool is_blank_config_file(const fs::path& path) {
  auto bytes = file_io::read_all(path, MAX_CONFIG_BYTES);
  return bytes && is_blank(*bytes);
}

fs::path last_good_config_path(const fs::path& path) { return beside(path, config_file_name(path) + ".last-good"); }

fs::path temp_config_path(const fs::path& path) { return beside(path, hidden_name(path, ".tmp")); }

Result<AppConfig> AppConfig::from_validated_toml(std::string_view bytes) {
  auto config = validate_bytes(bytes);
  if (!config) return std::unexpected(std::move(config.error().error));
  return std::move(*config);
}

Result<AppConfig> AppConfig::load_or_default(const fs::path& path) {
  std::expected<std::string, file_io::ReadError> bytes = file_io::read_regular(path, MAX_CONFIG_BYTES);
  // Only a name that does not exist at all means a first start. A symbolic link whose file is gone
  // (a moved or unmounted folder) is a configuration that cannot be read, not a missing one.
  const bool missing = !bytes && bytes.error().kind == file_io::ReadError::Kind::missing;
  if (missing && !file_io::name_exists(path)) return AppConfig::defaults();
  // A file that cannot be read (too large, not a regular file, an I/O error) is as unusable as one
  // that does not parse: both fall back to the last good copy, so the board never starts blank
  // while a good configuration stands beside it.
  const auto rejected = [](Error e) {
    std::string log_text = e.to_string();
    return std::expected<AppConfig, Rejection>(std::unexpected(Rejection{std::move(e), std::move(log_text)}));
  };
  std::expected<AppConfig, Rejection> config = missing          ? rejected(Error(std::string(DANGLING_LINK_TEXT)))
                                               : !bytes           ? rejected(read_error(bytes.error()))
                                               : is_blank(*bytes) ? rejected(Error(std::string(BLANK_CONFIG_TEXT)))
                                                                  : validate_bytes(*bytes);
  if (config) {
    // The bytes that passed, not a second read of a file that may have changed since.
    write_last_good(path, *bytes);
    return std::move(*config);
  }
  // The caller gets the file's own error; whoever logs it (start-up, hot reload) logs its log form.
  const fs::path last_good = last_good_config_path(path);
  std::expected<std::string, int> fallback_bytes = file_io::read_all(last_good, MAX_CONFIG_BYTES);
  if (!fallback_bytes) return std::unexpected(std::move(config.error().error));
  auto fallback = validate_bytes(*fallback_bytes);
  if (!fallback) return std::unexpected(std::move(config.error().error));
  log::error(log::target::CONFIG, "configuration " + path.string() + " is invalid (" + config.error().log_text +
                                      "); using last-known-good " + last_good.string());
  return std::move(*fallback);
}

Result<void> AppConfig::save(const fs::path& path) const {
  // A configuration from the service is saved too: its messages have a log form as well.
  const std::vector<MaskedText> messages = validation_messages();
  if (!messages.empty()) return std::unexpected(validation_error("configuration is invalid:", messages));
  Result<std::string> text = write_app_config_toml(*this, TomlLayout::pretty);
  if (!text) return std::unexpected(std::move(text.error()));
  // The loader reads at most MAX_CONFIG_BYTES: a larger file would come back as unreadable at the
  // next start. Refused here, so that every caller (remote revisions, the settings windows, a
  // rotated credential) gets the same refusal.
  if (text->size() > MAX_CONFIG_BYTES) return fail("configuration is too large to save: " + over_the_limit(text->size()));

  // Only a file that loads cleanly may replace the last good copy; a broken one never does, and is
  // kept aside instead. An empty file is neither. Done once the new text is safely on disk, just
  // before it replaces the old file.
  const auto keep_old_file = [&path] {
    std::expected<std::string, int> old = file_io::read_all(path, MAX_CONFIG_BYTES);
    if (!old || is_blank(*old)) return;
    if (validate_bytes(*old)) {
      write_last_good(path, *old);
    } else {
      keep_rejected(path, *old);
    }
  };
  // A failed write or rename removes the temporary file again: a full disk leaves nothing behind.
  if (const int err = file_io::replace_file(path, temp_config_path(path), *text, OWNER_ONLY, keep_old_file))
    return std::unexpected(io_error(err));
  return {};
}

}  // namespace halvoro::config
