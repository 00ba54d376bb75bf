/*
 * Turns reader errors into text, in a full form and in one that hides document content. Both forms
 * go through one `render`, which finds the line and column from the span's byte offset and draws
 * the excerpt with its carets. For the masked form it first lexes the document from its start up
 * to that line, since only this tells whether the line is string content, and then masks the line
 * piece by piece. The remaining functions escape quoted text for messages and describe the first
 * UTF-8 fault in a byte sequence.
 */
#include "src/config/readers/read_error.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "src/base/unicode.h"

namespace halvoro::config {

namespace {

// Gives the width of a line number for the gutter: 0 to 9 give 1, 10 gives 2, 1234 gives 4.
std::size_t decimal_digits(std::size_t n) {
  std::size_t d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

// The length of the UTF-8 sequence at text[i] (1 for a byte that starts none).
std::size_t sequence_length(std::string_view text, std::size_t i) {
  std::size_t next = i;
  (void)unicode::next_code_point(text, next);
  // The floor of 1 guarantees progress in the loops that advance by this length.
  return std::max<std::size_t>(next - i, 1);
}

// The masker's lexer: copies `text` to `out` with string contents masked, until the end or until
// `stop`, and tells whether `stop` lies inside a multi-line string.
bool lex_strings(std::string_view text, std::string& out, std::size_t stop) {
  std::size_t i = 0;
  // Only the loops stop at `n`; looking ahead for quotes uses the whole text. With `stop` at the
  // start of a line, no run of quotes can reach across it, because a line break comes just before.
  const std::size_t n = std::min(text.size(), stop);
  // One '*' per character of a string's contents; line breaks stay, so the lines keep their
  // numbers and a caret below a masked line still points at the same column.
  const auto mask_one = [&] {
    if (text[i] == '\n' || text[i] == '\r') {
      out += text[i++];
      return;
    }
    out += '*';
    i += sequence_length(text, i);
  };
  while (i < n) {
    const char c = text[i];
    if (c == '#') {  // a comment runs to the end of its line; quotes in it open no string
      while (i < n && text[i] != '\n') out += text[i++];
      continue;
    }
    if (c != '"' && c != '\'') {
      out += c;
      ++i;
      continue;
    }
    // An empty string `""` not followed by a third quote is not multi-line: one quote opens it and
    // the next round of the inner loop closes it.
    const bool multi = text.substr(i, 3) == std::string(3, c);
    const std::size_t q = multi ? 3 : 1;
    out.append(q, c);
    i += q;
    while (true) {
      // A document that ends before `stop` leaves `i` short of it and so gives false, even inside
      // an open multi-line string.
      if (i >= n) return multi && i == stop;
      if (!multi && text[i] == '\n') break;  // an unterminated one-line string ends with its line
      if (text[i] == c && (!multi || text.substr(i, 3) == std::string(3, c))) {
        // A closing run may hold five quotes, two of content and three that close. Four quotes
        // give `content` 1, five give 2; the cap leaves a sixth to open a new string.
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == c && run < 5) ++run;
        const std::size_t content = multi ? run - 3 : 0;  // up to two quotes before the closing three
        out.append(content, '*');
        out.append(q, c);
        i += content + q;
        break;
      }
      // Only double-quoted strings have escapes. Taking the backslash and its follower together
      // keeps `\"` from closing the string: `"a\"b"` becomes `"****"`. A line break after the
      // backslash is left to the loop, which ends a one-line string there.
      if (c == '"' && text[i] == '\\') {
        mask_one();
        if (i < n && text[i] != '\n' && text[i] != '\r') mask_one();
        continue;
      }
      mask_one();
    }
  }
  return false;
}

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string mask_toml_strings(std::string_view text) {
  std::string out;
  // The result is never longer than the input, as a multi-byte character shrinks to one '*'.
  out.reserve(text.size());
  lex_strings(text, out, text.size());
  return out;
}

bool starts_inside_toml_string(std::string_view text, std::size_t line_start) {
  std::string ignored;
  return lex_strings(text, ignored, line_start);
}

std::string mask_toml_error_line(std::string_view line, bool inside_string) {
  const std::size_t eq = line.find('=');
  // In both cases the line may be string content or a bare fragment of a value, so no part of it
  // can be taken for a key.
  if (inside_string || eq == std::string_view::npos) return mask_characters(line);
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < eq) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '.' || c == '[' || c == ']') {
      out += c;
      ++i;
    } else if (is_bare_key_char(c)) {
      std::size_t end = i;
      while (end < eq && is_bare_key_char(line[end])) ++end;
      const std::string_view key = line.substr(i, end - i);
      // Each part of a dotted key is judged alone: `venmo.abc = 1` becomes `venmo.*** =**`.
      out += is_configuration_key(key) ? std::string(key) : mask_characters(key);
      i = end;
    } else if (c == '"' || c == '\'') {
      // A quoted key is shown only when it closes before the '=', holds no escape and names a key.
      const std::size_t close = line.find(c, i + 1);
      const bool closed = close != std::string_view::npos && close < eq;
      const std::string_view inner = closed ? line.substr(i + 1, close - i - 1) : std::string_view();
      // Without a closing quote before the '=', everything up to it is masked and the loop ends:
      // `"a=b" = 1` becomes `**=******`.
      const std::size_t end = closed ? close + 1 : eq;
      if (closed && inner.find('\\') == std::string_view::npos && is_configuration_key(inner)) {
        out += line.substr(i, end - i);
      } else {
        out += mask_characters(line.substr(i, end - i));
      }
      i = end;
    } else if (c == '#') {
      // A comment runs to the end of the line, the '=' and all after it included.
      return out + mask_characters(line.substr(i));
    } else {
      const std::size_t from = i;
      // Steps over the whole UTF-8 sequence, so one character gives one '*' and the carets stay in
      // place.
      i += sequence_length(line, i);
      out += mask_characters(line.substr(from, i - from));
    }
  }
  out += '=';
  out += mask_characters(line.substr(eq + 1));
  return out;
}

std::string TomlReadError::text() const { return render(false); }
std::string TomlReadError::log_text() const { return render(true); }

std::string TomlReadError::render(bool mask) const {
  std::string out;
  // A position is useful only with the text it points into. If either is missing, the message and
  // key path are printed instead.
  if (span_ && source_) {
    const std::string& src = *source_;
    const std::size_t s = span_->start;
    std::size_t line_index = 0;
    std::size_t column = s;
    std::size_t line_start = 0;
    std::string_view excerpt;
    if (!src.empty()) {
      std::size_t p = s;
      std::size_t overshoot = 0;
      if (p >= src.size()) {
        // An error at the end of the document points past the last byte. The lookup uses the last
        // byte and the excess goes to the column: in the 4-byte text `a = `, offset 4 gives
        // overshoot 1 and is shown as column 5.
        overshoot = p - (src.size() - 1);
        p = src.size() - 1;
      }
      // Searching from `p - 1` makes a line feed at `p` belong to the line it ends. The test for 0
      // keeps the subtraction from wrapping round to a search of the whole text.
      std::size_t lf = p == 0 ? std::string::npos : src.rfind('\n', p - 1);
      line_start = lf == std::string::npos ? 0 : lf + 1;
      line_index = static_cast<std::size_t>(std::count(src.begin(), src.begin() + line_start, '\n'));
      std::string_view stretch(src.data() + line_start, p - line_start + 1);
      // The stretch includes the character at `p`, hence the minus one: in `é = x` the x is at
      // byte 5, but five code points give column 4. If `p` falls inside a sequence the stretch is
      // not valid UTF-8, and bytes are counted.
      column = unicode::is_valid_utf8(stretch) ? unicode::count_code_points(stretch) - 1 : p - line_start;
      column += overshoot;
      std::size_t line_end = src.find('\n', line_start);
      excerpt = std::string_view(src).substr(line_start, line_end == std::string::npos ? std::string::npos
                                                                                      : line_end - line_start);
    }
    const std::size_t L = line_index + 1;
    const std::size_t C = column + 1;
    const std::string gutter(decimal_digits(L) + 1, ' ');
    const std::size_t span_len = span_->end > span_->start ? span_->end - span_->start : 0;
    const std::size_t room = excerpt.size() > column ? excerpt.size() - column : 0;
    // An empty span still gets one caret, and a span that runs over several lines is cut: 30 bytes
    // from column 4 of a 10-byte line give 6 carets.
    const std::size_t carets = std::max<std::size_t>(1, std::min(span_len, room));

    out += "TOML parse error at line " + std::to_string(L) + ", column " + std::to_string(C) + "\n";
    out += gutter + "|\n";
    // Whether the line is string content is known only from where that string began.
    const std::string shown =
        mask ? mask_toml_error_line(excerpt, starts_inside_toml_string(src, line_start)) : std::string(excerpt);
    out += std::to_string(L) + " | " + shown + "\n";
    // `C` is one more than the zero-based column, which makes up for the blank after the bar in
    // the line above.
    out += gutter + "|" + std::string(C, ' ') + std::string(carets, '^') + "\n";
    out += (mask ? message_.masked() : message_.text()) + "\n";
    return out;
  }
  out += (mask ? message_.masked() : message_.text()) + "\n";
  if (!keys_.empty()) {
    out += "in `";
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (i) out += ".";
      out += mask && !is_configuration_key(keys_[i]) ? mask_characters(keys_[i]) : keys_[i];
    }
    out += "`\n";
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = unicode::next_code_point(text, pos);
    // Here `continue` goes on with the outer loop, so these escapes skip the category test below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      default: break;
    }
    bool unprintable = false;
    // The plain space is itself a space separator and would otherwise be escaped.
    if (c != U' ') {
      switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
        case U_SURROGATE: unprintable = true; break;
        default: break;
      }
    }
    if (unprintable) {
      static constexpr char HEX[] = "0123456789abcdef";
      std::string digits;
      for (char32_t v = c; v != 0 || digits.empty(); v >>= 4) digits.insert(digits.begin(), HEX[v & 0xF]);
      out += "\\u{" + digits + "}";
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += "\"";
  return out;
}

MaskedText quoted_string(std::string_view text) {
  const std::string q = debug_quoted(text);
  // Masking is applied to the escaped text without its outer quotes, which `debug_quoted` always
  // adds, so the length cannot underflow.
  return "\"" + MaskedText::quoted(std::string_view(q).substr(1, q.size() - 2)) + "\"";
}

std::optional<std::string> utf8_error_message(std::string_view bytes) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t len = bytes.size();
  std::size_t i = 0;
  // `i` is captured by reference and moves only past complete sequences, so the reported index is
  // that of the faulty sequence's first byte.
  auto invalid = [&](std::size_t n) {
    return "invalid utf-8 sequence of " + std::to_string(n) + " bytes from index " + std::to_string(i);
  };
  auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(i); };
  auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (i < len) {
    unsigned char first = b(i);
    if (first < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                        : first >= 0xF0 && first <= 0xF4                        ? 4
                                                                                 : 0;
    // Width 0 covers stray continuation bytes and leads that no valid sequence uses, 0xC0, 0xC1
    // and 0xF5 upwards.
    if (width == 0) return invalid(1);
    if (i + 1 >= len) return incomplete();
    unsigned char second = b(i + 1);
    // The narrower ranges refuse overlong forms (after E0 and F0), surrogates (after ED) and
    // values above U+10FFFF (after F4).
    bool second_ok = width == 2   ? cont(second)
                     : width == 3 ? (first == 0xE0   ? second >= 0xA0 && second <= 0xBF
                                     : first == 0xED ? second >= 0x80 && second <= 0x9F
                                                     : cont(second))
                                  : (first == 0xF0   ? second >= 0x90 && second <= 0xBF
                                     : first == 0xF4 ? second >= 0x80 && second <= 0x8F
                                                     : cont(second));
    if (!second_ok) return invalid(1);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= len) return incomplete();
      // `k` is the number of good bytes before the fault: E2 82 41 reports 2 bytes, while E2 82 at
      // the end of the input is incomplete.
      if (!cont(b(i + k))) return invalid(k);
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace halvoro::config
