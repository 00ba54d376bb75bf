// Reading the text: blank space, comments, line ends, keys and strings. Keys and string texts are
// written once, straight into the document's character block: text never grows when read
// (escapes and line ends only shrink), so a block the size of the document holds them all.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "lib/toml/parser.h"

namespace toml::detail {

namespace {

char* append_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void Parser::fail(std::string message, Span span) { throw Failure{{std::move(message), span}}; }
void Parser::fail_here(std::string message) {
  fail(std::move(message), pos_, std::min(pos_ + 1, std::max(s_.size(), pos_)));
}

namespace {

// A byte with its high bit set for each byte of `x` that is zero.
std::uint64_t zero_bytes(std::uint64_t x) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & LOW7) + LOW7) | x) & ~LOW7;
}

// How many bytes of a zero_bytes result are marked (without a popcount instruction, which the
// baseline x86-64 lacks).
std::size_t marked(std::uint64_t bytes) {
  return static_cast<std::size_t>(((bytes >> 7) * 0x0101010101010101ull) >> 56);
}

}  // namespace

// One pass, eight bytes at a time while they are ASCII.
Parser::Lines Parser::check_text() {
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  Lines counted{1, 1};
  const std::size_t size = s_.size();
  const char* const p = s_.data();
  bool after_newline = false;
  for (std::size_t i = pos_; i < size;) {
    if (i + 8 <= size) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & (ONES << 7)) == 0) {
        const std::uint64_t newlines = zero_bytes(w ^ (ONES * '\n'));
        const std::uint64_t opens = zero_bytes(w ^ (ONES * '['));
        counted.lines += marked(newlines);
        counted.headers += marked(((newlines << 8) | (after_newline ? 0x80 : 0)) & opens);
        after_newline = (newlines >> 63) != 0;
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      counted.lines += c == '\n';
      counted.headers += c == '[' && after_newline;
      after_newline = c == '\n';
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence(s_, i);
    if (n == 0) fail("invalid UTF-8", i, i + 1);
    i += n;
    after_newline = false;
  }
  return counted;
}

void Parser::newline(const char* message) {
  if (peek() == '\n') ++pos_;
  else if (peek() == '\r' && peek(1) == '\n') pos_ += 2;
  else fail_here(message);
}

void Parser::skip_comment() {
  ++pos_;  // '#'
  while (!eof() && !at_newline()) {
    if (is_control(static_cast<unsigned char>(peek()))) fail_here("control character in a comment");
    ++pos_;
  }
}

// Blank space, comments and newlines, as allowed inside arrays and inline tables.
void Parser::skip_ws_comments_newlines() {
  while (true) {
    skip_ws();
    if (eof()) return;
    if (peek() == '#') skip_comment();
    else if (at_newline()) newline("");
    else return;
  }
}

void Parser::check_depth(std::size_t depth) {
  if (depth > MAX_DEPTH) fail_here("nesting too deep");
}

// Where the next key or string text goes. Each text read starts at or after the place its own
// source starts, and is no longer than its source, so writing never overtakes reading.
char* Parser::out() {
  assert(chars_used_ <= pos_);
  return chars_ + chars_used_;
}

Text Parser::written(char* start, char* end) {
  chars_used_ = static_cast<std::size_t>(end - chars_);
  return Build::text(start, static_cast<std::size_t>(end - start));
}

// ---- keys

KeyPart Parser::simple_key() {
  std::size_t start = pos_;
  char c = peek();
  if (c == '"') {
    if (starts("\"\"\"")) fail_here("a key cannot be a multi-line string");
    Text text = basic_string();
    return {text, span_of(start, pos_)};
  }
  if (c == '\'') {
    if (starts("\'\'\'")) fail_here("a key cannot be a multi-line string");
    Text text = literal_string();
    return {text, span_of(start, pos_)};
  }
  const std::size_t size = s_.size();
  while (pos_ < size && is_bare_key_char(s_[pos_])) ++pos_;
  if (pos_ == start) fail_here(eof() ? "expected a key" : "invalid key");
  char* w = out();
  std::memcpy(w, s_.data() + start, pos_ - start);
  return {written(w, w + (pos_ - start)), span_of(start, pos_)};
}

// Into `parts_`, which the next key overwrites.
void Parser::dotted_key() {
  parts_.size = 0;
  while (true) {
    skip_ws();
    parts_.push() = simple_key();
    if (parts_.size > MAX_DEPTH) fail("nesting too deep", parts_[parts_.size - 1].span);
    skip_ws();
    if (peek() != '.') return;
    ++pos_;
  }
}

// ---- strings

void Parser::escape(char*& w) {
  std::size_t start = pos_;
  ++pos_;  // backslash
  char c = peek();
  auto hex_escape = [&](int digits) {
    char32_t cp = 0;
    for (int i = 0; i < digits; ++i) {
      char h = peek(1 + i);
      if (!is_hex(h)) fail("invalid escape sequence", start, pos_ + 1 + i);
      cp = cp * 16 + hex_value(h);
    }
    pos_ += 1 + digits;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) fail("invalid unicode scalar value", start, pos_);
    w = append_utf8(w, cp);
  };
  auto one = [&](char out) {
    *w++ = out;
    ++pos_;
  };
  switch (c) {
    case 'b': return one('\b');
    case 't': return one('\t');
    case 'n': return one('\n');
    case 'f': return one('\f');
    case 'r': return one('\r');
    case 'e': return one('\x1B');
    case '"': return one('"');
    case '\\': return one('\\');
    case 'x': return hex_escape(2);
    case 'u': return hex_escape(4);
    case 'U': return hex_escape(8);
    default: fail("invalid escape sequence", start, std::min(pos_ + 1, s_.size()));
  }
}

// Copies one raw character of string content (UTF-8 already checked).
void Parser::raw_char(char*& w) {
  unsigned char c = static_cast<unsigned char>(peek());
  if (is_control(c)) fail_here("control character in a string");
  std::size_t n = c < 0x80 ? 1 : utf8_sequence(s_, pos_);
  std::memcpy(w, s_.data() + pos_, n);
  w += n;
  pos_ += n;
}

// Copies the run of content from `pos_` up to the next control character, `quote` or, when
// `escapes`, backslash: the text's UTF-8 was checked once, so a run is copied whole.
void Parser::plain_run(char*& w, char quote, bool escapes) {
  std::size_t run = pos_;
  const std::size_t size = s_.size();
  while (run < size) {
    const unsigned char c = static_cast<unsigned char>(s_[run]);
    if (c == static_cast<unsigned char>(quote) || (escapes && c == '\\') || is_control(c)) break;
    ++run;
  }
  std::memcpy(w, s_.data() + pos_, run - pos_);
  w += run - pos_;
  pos_ = run;
}

Text Parser::basic_string() {
  std::size_t start = pos_++;
  char* const begin = out();
  char* w = begin;
  while (true) {
    plain_run(w, '"', true);
    if (eof() || at_newline() || peek() == '\r') fail("unterminated string", start, pos_);
    char c = peek();
    if (c == '"') {
      ++pos_;
      return written(begin, w);
    }
    if (c == '\\') escape(w);
    else raw_char(w);
  }
}

Text Parser::literal_string() {
  std::size_t start = pos_++;
  char* const begin = out();
  char* w = begin;
  while (true) {
    plain_run(w, '\'', false);
    if (eof() || at_newline() || peek() == '\r') fail("unterminated string", start, pos_);
    if (peek() == '\'') {
      ++pos_;
      return written(begin, w);
    }
    raw_char(w);
  }
}

// Both multi-line forms: `quote` is '"' or '\''.
Text Parser::multiline(char quote) {
  std::size_t start = pos_;
  char* const begin = out();
  char* w = begin;
  pos_ += 3;
  if (at_newline()) newline("");
  while (true) {
    plain_run(w, quote, quote == '"');
    if (eof()) fail("unterminated string", start, pos_);
    char c = peek();
    if (c == quote && peek(1) == quote && peek(2) == quote) {
      // Up to two quotes just before the closing three belong to the content.
      std::size_t run = 3;
      while (run < 5 && peek(run) == quote) ++run;
      for (std::size_t i = 3; i < run; ++i) *w++ = quote;
      pos_ += run;
      return written(begin, w);
    }
    if (at_newline()) {
      newline("");
      *w++ = '\n';
      continue;
    }
    if (quote == '"' && c == '\\') {
      // A backslash at the end of a line trims the line end and the blank space after it.
      std::size_t look = pos_ + 1;
      while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t')) ++look;
      if (look < s_.size() && (s_[look] == '\n' || (s_[look] == '\r' && look + 1 < s_.size() && s_[look + 1] == '\n'))) {
        pos_ = look;
        while (!eof() && (peek() == ' ' || peek() == '\t' || at_newline())) {
          if (at_newline()) newline("");
          else ++pos_;
        }
        continue;
      }
      escape(w);
      continue;
    }
    raw_char(w);
  }
}

}  // namespace toml::detail
