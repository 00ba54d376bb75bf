#pragma once
// Compact JSON text of a value: no white space, object keys in ascending byte order, floats in
// their shortest round-trip form (format_json_number), non-finite floats as null.

#include <string>

#include <nlohmann/json.hpp>

namespace halvoro::config {

// Strings are written as UTF-8 with the escapes \" \\ \b \f \n \r \t and \u00xx (lower-case hex)
// for the other control characters below 0x20; bytes that are not valid UTF-8 are written as
// U+FFFD, so the text is always valid JSON.
std::string write_json_text(const nlohmann::json& value);
void append_json_text(std::string& out, const nlohmann::json& value);

}  // namespace halvoro::config
