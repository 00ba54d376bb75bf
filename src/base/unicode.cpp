/*
 * Decodes, checks, trims, splits and encodes UTF-8, and cleans outside text for logs and display.
 * Two byte-level helpers carry the decoding: one measures a valid sequence, the other how much of
 * a bad one to skip, so that each step moves on by at least one byte. The two cleaners share one
 * pass that drops escape sequences and hands the remaining code points to a callback, which
 * decides what is written. Trimming and line splitting return views into the caller's text, which
 * must outlive them.
 */
#include "src/base/unicode.h"

#include <unicode/uchar.h>

namespace halvoro::unicode {

bool is_invisible(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  // Neither test covers the other: variation selectors are default-ignorable but not format
  // characters, while interlinear annotation marks are format characters but not
  // default-ignorable.
  return u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_charType(cp) == U_FORMAT_CHAR;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {
// Length of the valid sequence starting at s[i], or 0 when it is not valid.
size_t valid_sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The lead byte narrows the range of the second byte alone. After E0, anything below A0 would
    // be overlong; after ED, anything above 9F would be a surrogate (ED A0 80 would be U+D800).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
  }
  return need + 1;
}

// Length of the maximal invalid subpart starting at s[i] (at least 1).
size_t invalid_subpart_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  // Counts the lead byte and the continuation bytes that still fit. E2 82 41 gives 2, so the 41 is
  // decoded next as "A"; ED A0 80 gives 1, as A0 is already out of range. The ranges above must
  // match those of valid_sequence_length.
  size_t k = 1;
  for (; k <= need && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  return k;
}
}  // namespace

char32_t next_code_point(std::string_view s, size_t& pos) {
  // At the end pos stays where it is, so a loop must test pos against the size itself and not wait
  // for a special result.
  if (pos >= s.size()) return REPLACEMENT_CHARACTER;
  const size_t n = valid_sequence_length(s, pos);
  if (n == 0) {
    pos += invalid_subpart_length(s, pos);
    return REPLACEMENT_CHARACTER;
  }
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (n == 1) {
    ++pos;
    return b0;
  }
  // The shift leaves the lead byte's payload bits: 1F, 0F or 07 for lengths 2, 3 and 4. For E2 82
  // AC, c goes from 2 to 0x82 to 0x20AC.
  char32_t c = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  pos += n;
  return c;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    // Decodes at a copy of the position, so that the first character that is not white space stays
    // in the result. Invalid bytes decode to U+FFFD and end the trimming too.
    if (!is_white_space(next_code_point(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // UTF-8 is read forwards, so this steps back over continuation bytes to a possible lead byte
    // and decodes from there. The character counts only if it ends exactly at end: in C2 A0 80 the
    // space stops one byte short, and nothing is trimmed.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    // A stray byte that ends no valid sequence is not white space.
    if (!is_white_space(next_code_point(s, j)) || j != end) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    std::string_view line = nl == std::string_view::npos ? s.substr(start) : s.substr(start, nl - start);
    // Also reached for a last line without LF, so its CR goes as well. Only one is removed:
    // "a\r\r\n" keeps the first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string to_ascii_lower(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters lie outside A to Z and pass unchanged, so valid UTF-8 stays
  // valid.
  for (auto& c : out) c = ascii_lower(c);
  return out;
}
std::string to_ascii_upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_upper(c);
  return out;
}
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::optional<size_t> first_invalid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = valid_sequence_length(s, i);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view s) { return !first_invalid_utf8(s).has_value(); }

std::string from_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t n = valid_sequence_length(s, i);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += invalid_subpart_length(s, i);
    }
  }
  return out;
}

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) out.push_back(next_code_point(s, i));
  return out;
}

// Does not check its argument: c must be a code point up to U+10FFFF and no surrogate for the
// output to be valid UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

size_t count_code_points(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx), one for each character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// [SECTION] Outside text

namespace {

constexpr char32_t ESC = 0x1b;
constexpr char32_t BEL = 0x07;
constexpr char32_t CSI = 0x9b;  // the one-code-point form of ESC [
constexpr char32_t OSC = 0x9d;  // ESC ]
constexpr char32_t ST = 0x9c;   // string terminator

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }
// Unlike is_line_break, this includes tab and leaves out U+2028 and U+2029.
bool is_break(char32_t c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_line_break(char32_t c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x2028 || c == 0x2029; }


// Skips a control sequence's parameters up to and including its final byte (0x40-0x7E).
std::size_t skip_csi(const std::u32string& s, std::size_t i) {
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3f) ++i;
  return i < s.size() ? i + 1 : i;
}

// Skips a string (OSC, DCS, ...) up to BEL, ST or ESC \.
std::size_t skip_string(const std::u32string& s, std::size_t i) {
  // A string without a terminator runs to the end, so the rest of the text is dropped with it.
  while (i < s.size()) {
    if (s[i] == BEL || s[i] == ST) return i + 1;
    if (s[i] == ESC) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i + 1;
    ++i;
  }
  return i;
}

// The code points of `text` without escape sequences; `keep` is asked about every other one.
template <typename Keep>
std::string without_escapes(std::string_view text, Keep keep) {
  // Works on code points, not bytes: 9B is also a continuation byte inside ordinary characters and
  // must not be taken for CSI there.
  const std::u32string s = decode_utf8(from_utf8_lossy(text));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = s[i];
    if (c == ESC) {
      // A lone ESC at the end is dropped.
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
    keep(out, c);
  }
  return out;
}

}  // namespace

std::string strip_controls(std::string_view text) {
  return without_escapes(text, [](std::string& out, char32_t c) {
    // Breaks are tested first because they are control characters too. Each gives its own space,
    // so CR LF becomes two.
    if (is_break(c)) {
      out += ' ';
    } else if (!is_control(c)) {
      append_utf8(out, c);
    }
  });
}

std::string plain_text(std::string_view text, std::size_t max_bytes) {
  bool in_break = false;
  std::string out = without_escapes(text, [&](std::string& out, char32_t c) {
    const bool line_break = is_line_break(c);
    if (line_break) {
      if (!in_break) out += ' ';
    } else if (c == '\t') {
      out += ' ';
    } else if (!is_control(c) && !is_invisible(c)) {
      append_utf8(out, c);
    } else {
      return;  // dropped: neither ends nor starts a run of breaks
    }
    // Set only by characters that wrote something or continued a run, so LF, BEL, LF still gives a
    // single space.
    in_break = line_break;
  });
  if (out.size() <= max_bytes) return out;
  // The ellipsis counts towards the bound, so that a cut text passes unchanged next time.
  constexpr std::string_view ELLIPSIS = "\u2026";
  // The ellipsis takes 3 bytes. With a bound of 10 the cut starts at 7; if a two-byte character
  // occupies bytes 6 and 7, it moves back to 6 and the result has 9 bytes. Bounds below 3 give an
  // empty text.
  std::size_t cut = max_bytes > ELLIPSIS.size() ? max_bytes - ELLIPSIS.size() : 0;
  // Back to the first byte of the character that straddles the limit.
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  if (ELLIPSIS.size() <= max_bytes) out += ELLIPSIS;
  return out;
}

}  // namespace halvoro::unicode
