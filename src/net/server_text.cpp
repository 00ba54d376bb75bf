#include "src/net/server_text.h"

#include "src/base/unicode.h"

namespace halvoro::net {
namespace {

constexpr char32_t ESC = 0x1b;
constexpr char32_t BEL = 0x07;
constexpr char32_t CSI = 0x9b;  // the one-code-point form of ESC [
constexpr char32_t OSC = 0x9d;  // ESC ]
constexpr char32_t ST = 0x9c;   // string terminator

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }
bool is_break(char32_t c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips a control sequence's parameters up to and including its final byte (0x40-0x7E).
std::size_t skip_csi(const std::u32string& s, std::size_t i) {
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3f) ++i;
  return i < s.size() ? i + 1 : i;
}

// Skips a string (OSC, DCS, ...) up to BEL, ST or ESC \.
std::size_t skip_string(const std::u32string& s, std::size_t i) {
  while (i < s.size()) {
    if (s[i] == BEL || s[i] == ST) return i + 1;
    if (s[i] == ESC) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i + 1;
    ++i;
  }
  return i;
}

}  // namespace

std::string clean_server_text(std::string_view text) {
  const std::u32string s = unicode::decode_utf8(unicode::from_utf8_lossy(text));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = s[i];
    if (c == ESC) {
      if (i + 1 >= s.size()) break;
      const char32_t next = s[i + 1];
      if (next == '[') {
        i = skip_csi(s, i + 2);
      } else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_') {
        i = skip_string(s, i + 2);
      } else {
        i += 2;  // a two-character escape
      }
      continue;
    }
    if (c == CSI) {
      i = skip_csi(s, i + 1);
      continue;
    }
    if (c == OSC) {
      i = skip_string(s, i + 1);
      continue;
    }
    ++i;
    if (is_break(c)) {
      out += ' ';
    } else if (!is_control(c)) {
      unicode::append_utf8(out, c);
    }
  }
  return out;
}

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
