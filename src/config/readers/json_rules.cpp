/*
 * Converts single JSON values to the types of the configuration fields, or explains in one message
 * why they do not fit. The integer readers share read_integer, which separates a wrong kind
 * ("invalid type") from a right kind out of range ("invalid value"). Wrong kinds are described by
 * json_found, which the enum and record readers reach too through json_invalid_type. Numbers and
 * strings taken from the input enter a message as quoted text, apart from the fixed wording.
 */
#include "src/config/readers/json_rules.h"

#include <limits>

#include "src/config/float_format.h"
#include "src/config/readers/narrowing.h"

namespace halvoro::config {

namespace {

// The unsigned case needs its own branch: 18446744073709551615 read as a signed 64-bit number
// would print as -1.
std::string integer_text(const nlohmann::json& v) {
  return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
}

JsonReadError invalid_value(const nlohmann::json& v, std::string_view expected) {
  return JsonReadError{"invalid value: integer `" + MaskedText::quoted(integer_text(v)) + "`, expected " +
                       MaskedText::own(expected)};
}

// Integers only: an unsigned number up to `max`, a negative one down to `min`.
template <typename T>
JsonResult<T> read_integer(const nlohmann::json& v, std::string_view expected) {
  // This test must precede is_number_integer, which is true for unsigned numbers as well.
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    // Comparing in 64 bits before the cast keeps large numbers from wrapping: for u8, 255 passes
    // and 256 is refused instead of becoming 0.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::unexpected(invalid_value(v, expected));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    // A value built in code can hold a non-negative number in signed storage. It is wrapped again
    // as unsigned so that the upper bound is checked in one place; the recursion ends after one
    // step.
    if (i >= 0) return read_integer<T>(nlohmann::json(static_cast<std::uint64_t>(i)), expected);
    // Only negative numbers get here, so an unsigned target refuses them outright: -1 for u8 gives
    // "invalid value: integer `-1`, expected u8".
    if (!std::numeric_limits<T>::is_signed || i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
      return std::unexpected(invalid_value(v, expected));
    return static_cast<T>(i);
  }
  // Floating-point numbers end here too, so 5.0 is not accepted for an integer field although it
  // is whole.
  return std::unexpected(json_invalid_type(v, expected));
}

}  // namespace

MaskedText json_found(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + MaskedText::quoted(integer_text(v)) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + MaskedText::quoted(format_json_number(v.get<double>())) + "`";
    case nlohmann::json::value_t::string: return "string " + quoted_string(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    default: return "map";
  }
}

JsonReadError json_invalid_type(const nlohmann::json& v, std::string_view expected) {
  return JsonReadError{"invalid type: " + json_found(v) + ", expected " + MaskedText::own(expected)};
}

JsonResult<bool> read_bool_json(const nlohmann::json& v) {
  if (!v.is_boolean()) return std::unexpected(json_invalid_type(v, "a boolean"));
  return v.get<bool>();
}

JsonResult<std::string> read_string_json(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(json_invalid_type(v, "a string"));
  return v.get<std::string>();
}

JsonResult<std::optional<std::string>> read_optional_string_json(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return std::unexpected(json_invalid_type(v, "a string"));
  return std::optional<std::string>(v.get<std::string>());
}

JsonResult<std::uint64_t> read_u64_json(const nlohmann::json& v) { return read_integer<std::uint64_t>(v, "u64"); }
// Reads the same 64-bit range as read_u64_json on every platform; only the expected word in the
// error differs.
JsonResult<std::uint64_t> read_usize_json(const nlohmann::json& v) { return read_integer<std::uint64_t>(v, "usize"); }
JsonResult<std::uint32_t> read_u32_json(const nlohmann::json& v) { return read_integer<std::uint32_t>(v, "u32"); }
JsonResult<std::uint8_t> read_u8_json(const nlohmann::json& v) { return read_integer<std::uint8_t>(v, "u8"); }
JsonResult<std::int64_t> read_i64_json(const nlohmann::json& v) { return read_integer<std::int64_t>(v, "i64"); }

// Integers go to float without passing through double, which would round twice. 2^60 + 2^36 + 1
// rounds up to 2^60 + 2^37 directly, but through double the final 1 is lost and the resulting tie
// falls to 2^60.
JsonResult<float> read_f32_json(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
  if (v.is_number_float()) return narrow_to_f32(v.get<double>());
  return std::unexpected(json_invalid_type(v, "f32"));
}

// Integers beyond 2^53 are accepted and may lose their last digits: 9007199254740993 becomes
// 9007199254740992.
JsonResult<double> read_f64_json(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return std::unexpected(json_invalid_type(v, "f64"));
}

}  // namespace halvoro::config
