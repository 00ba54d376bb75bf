#pragma once
// Unicode and UTF-8 helpers with the exact semantics the board's texts rely on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::unicode {

// White_Space property: U+0009-000D, 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029, 202F, 205F,
// 3000. Not U+200B nor U+FEFF.
bool is_white_space(char32_t c);

// The character that stands for bytes that are not valid UTF-8.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Trimming of leading and/or trailing White_Space; bytes that are not valid UTF-8 are kept.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// A setting that holds more than white space.
inline bool is_present(const std::optional<std::string>& text) { return text && !trim(*text).empty(); }

// Splits at LF; one CR before each LF (and at the very end) is dropped; no empty last line.
std::vector<std::string_view> lines(std::string_view s);

char ascii_lower(char c);
char ascii_upper(char c);
std::string to_ascii_lower(std::string_view s);
std::string to_ascii_upper(std::string_view s);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);
// Offset of the first byte that does not start a valid sequence, if any.
std::optional<size_t> first_invalid_utf8(std::string_view s);
// Replaces each maximal invalid subpart with U+FFFD.
std::string from_utf8_lossy(std::string_view s);

// Decodes the code point at s[pos] and advances pos. Bytes that start no valid sequence give
// U+FFFD and pos moves past the maximal invalid subpart, so nothing here throws on bad bytes.
char32_t next_code_point(std::string_view s, size_t& pos);
// Decodes UTF-8 into code points (U+FFFD for each invalid subpart).
std::u32string decode_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view s);
// Number of code points of valid UTF-8.
size_t count_code_points(std::string_view s);

// Text from outside (a server's message, a file) made safe for a log line: bytes that are not
// UTF-8 become U+FFFD; ESC and CSI sequences (ANSI colours, OSC titles) are dropped whole; tab,
// line and page breaks become a space each; every other C0 and C1 control and DEL is dropped.
std::string strip_controls(std::string_view text);

// A character that shows nothing of its own: every default-ignorable code point and every format
// character (General_Category Cf), by ICU's properties. So the joiners and zero-width spaces, the
// bidirectional controls, the soft hyphen, the variation selectors, the tags, the fillers and the
// interlinear annotation marks; not a combining mark that is drawn (Hebrew points), nor a space.
bool is_invisible(char32_t c);

// Text from outside that the board shows and keeps (a forecast, a place name): as strip_controls,
// and on one line that cannot be shown reordered or hide characters. A run of line breaks (also
// U+2028 and U+2029) becomes one space; the invisible characters (is_invisible, which holds the
// bidirectional controls) are dropped. A longer text than `max_bytes` is cut on a character boundary and
// ends in "…", within the bound. Cleaning a cleaned text (with the same bound) changes nothing.
std::string plain_text(std::string_view text, std::size_t max_bytes);

}  // namespace halvoro::unicode
