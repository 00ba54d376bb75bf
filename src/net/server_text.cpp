#include "src/net/server_text.h"

#include "src/base/unicode.h"

namespace halvoro::net {

std::string clean_server_text(std::string_view text) { return unicode::strip_controls(text); }

std::string error_excerpt(std::string_view body, std::size_t max_bytes) {
  const std::string cleaned = clean_server_text(body);
  std::string_view text = unicode::trim(cleaned);
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t cut = max_bytes;
  // Back to the first byte of the character that straddles the limit.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

}  // namespace halvoro::net
