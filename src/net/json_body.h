#pragma once
// Reading a reply body as one JSON value: white space may surround it, anything else after it is
// an error. Errors read "Failed to read JSON: {message}", cleaned for a log line or the screen.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace halvoro::net {

enum class DuplicateKeys {
  Refuse,    // a member named twice in any object fails ("duplicate field `{name}`")
  LastWins,  // the general value model: the later member replaces the earlier
};

std::expected<nlohmann::json, std::string> parse_json_body(std::string_view body, DuplicateKeys duplicates);

// The text of a record reader's failure on a parsed body; the reader's message is cleaned and cut
// to READER_EXCERPT_BYTES like an error page.
inline constexpr std::size_t READER_EXCERPT_BYTES = 300;
std::string json_read_failure(std::string_view message);

}  // namespace halvoro::net
