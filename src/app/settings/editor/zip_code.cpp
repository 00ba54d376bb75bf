/*
 * Reduces typed text to a five-digit ZIP and starts its lookup, leaving the receiver, busy flag
 * and status text in the editor state.
 */
#include "src/app/settings/editor/zip_code.h"

namespace halvoro::app::settings {

std::optional<std::string> normalize_us_zip(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
      // Stops at the fifth digit, so "12345-6789" gives 12345.
      if (digits.size() == 5) return digits;
    }
  }
  return std::nullopt;
}

net::ZipLookupSettings& zip_lookup_settings() {
  static net::ZipLookupSettings settings;
  return settings;
}

void start_zip_lookup(EditorState& editor, std::string_view entered, std::string_view invalid_message) {
  const auto zip = normalize_us_zip(entered);
  if (!zip) {
    editor.zip_status = std::string(invalid_message);
    return;
  }
  editor.zip_busy = true;
  editor.zip_status = "Looking up ZIP...";
  // The old receiver is destroyed before the new lookup is spawned.
  editor.zip_rx.reset();
  editor.zip_rx.emplace(net::spawn_zip_lookup(*zip, zip_lookup_settings()));
}

}  // namespace halvoro::app::settings
