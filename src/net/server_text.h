#pragma once
// Texts that come from a server (error pages, reader messages quoting a reply) made safe for a log
// line or the board: valid UTF-8, on one line, without control characters or terminal escape
// sequences, and error bodies cut to a short excerpt.

#include <cstddef>
#include <string>
#include <string_view>

namespace halvoro::net {

// unicode::strip_controls: bytes that are not UTF-8 become U+FFFD; ESC and CSI sequences (ANSI
// colours, OSC titles) are dropped whole; tab, line and page breaks become a space; every other C0
// and C1 control and DEL is dropped. A text the board shows as data goes through
// unicode::plain_text instead.
std::string clean_server_text(std::string_view text);

inline constexpr std::size_t ERROR_EXCERPT_BYTES = 200;

// The cleaned text trimmed of white space; beyond `max_bytes` its longest prefix of at most that
// many bytes that ends on a character boundary, followed by "…".
std::string error_excerpt(std::string_view body, std::size_t max_bytes = ERROR_EXCERPT_BYTES);

}  // namespace halvoro::net
