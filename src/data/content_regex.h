#pragma once
// Pieces of the regular expressions of the content texts. RE2's `\s` and `\d` are ASCII only, while
// the texts are full of Hebrew and typographic spacing, so white space and digits are spelled out as
// Unicode classes here and pasted into the patterns.

#include <string>
#include <string_view>

namespace halvoro::data::content_regex {

// The members of Unicode White_Space, for use inside a character class.
inline constexpr std::string_view WS_MEMBERS =
    "\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}";

// One white-space character.
inline std::string ws() { return "[" + std::string(WS_MEMBERS) + "]"; }

// One decimal digit of any script.
inline constexpr std::string_view DIGIT = "\\p{Nd}";

}  // namespace halvoro::data::content_regex
