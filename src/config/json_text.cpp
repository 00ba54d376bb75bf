/*
 * Turns a JSON value into compact text by walking it recursively and appending each piece to one
 * string, so nested arrays and objects need no intermediate texts. write_json_text starts from an
 * empty string and hands over to append_json_text, which calls itself for elements and sends both
 * string values and object keys through append_escaped. The recursion goes as deep as the value is
 * nested.
 */
#include "src/config/json_text.h"

#include <string_view>

#include "src/base/unicode.h"
#include "src/config/float_format.h"

namespace halvoro::config {
namespace {

void append_escaped(std::string& out, std::string_view raw) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Declared outside the branch because raw is re-pointed at it and read until the loop ends.
  std::string repaired;
  if (!unicode::is_valid_utf8(raw)) {
    repaired = unicode::from_utf8_lossy(raw);
    raw = repaired;
  }
  out.push_back('"');
  for (char ch : raw) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the c < 0x20 test
    // and index HEX out of range; as unsigned it is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void append_json_text(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    // Kept apart from the signed case: 18446744073709551615 read as int64_t would come out as -1.
    case Type::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Type::number_float:
      out += format_json_number(value.get<double>());
      return;
    case Type::string:
      append_escaped(out, value.get_ref<const std::string&>());
      return;
    case Type::binary: {
      // Not part of any message; written as its bytes so that nothing is silently dropped.
      out.push_back('[');
      bool first = true;
      for (std::uint8_t b : value.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(b);
      }
      out.push_back(']');
      return;
    }
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json_text(out, element);
      }
      out.push_back(']');
      return;
    }
    case Type::object: {
      // nlohmann::json keeps its object entries in a std::map, i.e. in ascending byte order.
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_escaped(out, it.key());
        out.push_back(':');
        append_json_text(out, it.value());
      }
      out.push_back('}');
      return;
    }
  }
}

std::string write_json_text(const nlohmann::json& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

}  // namespace halvoro::config
