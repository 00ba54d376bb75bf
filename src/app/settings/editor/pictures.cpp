/*
 * Lists picture files for the settings pages, captions them, and answers QR import requests. An
 * import result travels through the editor's one-shot receiver, which collect_settings_jobs polls,
 * so even an immediate refusal takes the same path as a finished job. Folder errors are not
 * reported: the list is just empty or shorter.
 */
#include "src/app/settings/editor/pictures.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "src/base/channel.h"
#include "src/base/log.h"
#include "src/base/unicode.h"

namespace halvoro::app::settings {

namespace {

bool is_picture_extension(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  // The extension includes its dot, so a size below 2 means none or a lone dot.
  if (ext.size() < 2 || !unicode::is_valid_utf8(ext)) return false;
  const std::string lower = unicode::to_ascii_lower(std::string_view(ext).substr(1));
  return lower == "png" || lower == "jpg" || lower == "jpeg";
}

}  // namespace

std::vector<std::string> list_asset_files(std::string_view dir) {
  std::vector<std::string> out;
  const std::filesystem::path folder{std::string(dir)};
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || type_ec) continue;
    const std::filesystem::path name = it->path().filename();
    if (!is_picture_extension(name)) continue;
    out.push_back(unicode::from_utf8_lossy((folder / name).string()));
  }
  // Directory order is unspecified; sorting keeps the list the same between calls.
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::string asset_file_caption(std::string_view path) {
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  // A path ending in a slash has no file name, so the whole path is shown.
  if (name.empty() || !unicode::is_valid_utf8(name)) return std::string(path);
  return name;
}

void start_qr_image_import(EditorState& editor, config::PaymentProvider provider, std::string_view name) {
  editor.qr_target = static_cast<std::uint8_t>(provider);
  editor.qr_status = "Waiting for " + std::string(name) + " QR image...";
  // No picture can be taken in here: the answer is sent at once, and no worker starts.
  auto [tx, rx] = one_shot<std::expected<std::string, std::string>>();
  // The value waits in the channel, so the next poll replaces the waiting text with this error and
  // clears qr_target.
  tx.send(std::unexpected(std::string(QR_IMPORT_NOT_AVAILABLE)));
  editor.qr_import_rx.emplace(std::move(rx));
}

std::size_t base64_kib(std::size_t length) {
  std::size_t product = 0;
  // Four base64 characters carry three bytes, so KiB is length * 3 / 4 / 1024: 8192 characters
  // give 6. On overflow the product is capped instead of wrapping to a small size.
  if (__builtin_mul_overflow(length, std::size_t{3}, &product)) product = std::numeric_limits<std::size_t>::max();
  return product / 4096;
}

void warn_no_file_picker() {
  log::warn(log::target::APP, "file pickers are not available on mobile; please type paths manually.");
}

}  // namespace halvoro::app::settings
