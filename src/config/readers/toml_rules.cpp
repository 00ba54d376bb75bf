/*
 * Turns parsed TOML values into booleans, strings, integers and floats, or into errors that carry
 * the position of the value. The scalar readers first report a literal that overflowed in parsing,
 * then check the kind; the integer readers share one template that also checks the field's range.
 * The record templates in the header run on top of these rules and add keys to an error's path as
 * it travels outward. Parsing a document comes before all of this and supplies the root value.
 */
#include "src/config/readers/toml_rules.h"

#include <cmath>
#include <limits>

#include "src/config/float_format.h"
#include "src/config/readers/narrowing.h"

namespace halvoro::config {

namespace {

std::string float_found_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return format_toml_float(x);
}

// 18446744073709551615 still fits u64 and passes; one more fits neither 64-bit type.
bool beyond_64_bits(const toml::Integer& i) { return !i.fits_i64() && !i.fits_u64(); }

TomlReadError with_span(TomlReadError e, const toml::Value& v) {
  e.set_span_if_none(v.span());
  return e;
}

// An integer of the field's range [min, max], given as a sign and a magnitude bound each.
template <typename T>
TomlResult<T> read_integer(const toml::Value& v, std::string_view expected) {
  // Goes before the kind check, so an overflowed literal is reported as an overflow whatever type
  // the field expects.
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (!v.is_integer()) return std::unexpected(toml_invalid_type(v, expected));
  const toml::Integer& i = v.as_integer();
  // Beyond 64 bits the error is an invalid type, not an invalid value: for a u8 field, 300 gives
  // "invalid value: integer `300`", but 18446744073709551616 gives "invalid type: integer
  // `18446744073709551616` as i128".
  if (beyond_64_bits(i)) return std::unexpected(toml_invalid_type(v, expected));
  // A zero written as -0 counts as non-negative, so unsigned fields accept it.
  const bool negative = i.negative && i.magnitude != 0;
  bool fits;
  if (negative) {
    // The minimum is widened before it is negated, because its magnitude does not fit T: for i64
    // the bound is 9223372036854775808. Unsigned types stop at the first test and refuse
    // negatives.
    fits = std::numeric_limits<T>::is_signed &&
           i.magnitude <= static_cast<toml::u128>(-(static_cast<__int128>(std::numeric_limits<T>::min())));
  } else {
    fits = i.magnitude <= static_cast<toml::u128>(std::numeric_limits<T>::max());
  }
  if (!fits) {
    return std::unexpected(with_span(
        TomlReadError("invalid value: integer `" + MaskedText::quoted(i.to_string()) + "`, expected " +
                      MaskedText::own(expected)),
        v));
  }
  if (negative) return static_cast<T>(i.as_i64());
  return static_cast<T>(i.as_u64());
}

}  // namespace

MaskedText toml_found(const toml::Value& v) {
  switch (v.kind()) {
    case toml::Kind::string: return "string " + quoted_string(v.as_string());
    case toml::Kind::integer: {
      const toml::Integer& i = v.as_integer();
      MaskedText out = "integer `" + MaskedText::quoted(i.to_string()) + "`";
      if (beyond_64_bits(i)) out += i.fits_i128() ? " as i128" : " as u128";
      return out;
    }
    case toml::Kind::floating:
      return "floating point `" + MaskedText::quoted(float_found_text(v.as_float().value)) + "`";
    case toml::Kind::boolean: return v.as_boolean() ? "boolean `true`" : "boolean `false`";
    // Date-times share the word with tables, in line with read_record_toml, which reads one as an
    // empty table.
    case toml::Kind::date_time: return "map";
    case toml::Kind::array: return "sequence";
    case toml::Kind::table: return "map";
  }
  // Reached only if the kind is none of the enumerators above.
  return "map";
}

TomlReadError toml_invalid_type(const toml::Value& v, std::string_view expected) {
  return TomlReadError("invalid type: " + toml_found(v) + ", expected " + MaskedText::own(expected), v.span());
}

std::optional<TomlReadError> toml_number_fault(const toml::Value& v) {
  if (v.is_integer() && v.as_integer().overflowed) return TomlReadError("integer number overflowed", v.span());
  if (v.is_float() && v.as_float().overflowed) return TomlReadError("floating-point number overflowed", v.span());
  return std::nullopt;
}

// Searches depth first and stops at the first fault. Array positions add nothing to the key path.
std::optional<TomlReadError> toml_first_number_fault(const toml::Value& v) {
  if (v.is_array()) {
    for (const auto& item : v.as_array().items)
      if (auto fault = toml_first_number_fault(item)) return fault;
    return std::nullopt;
  }
  if (v.is_table()) {
    for (const auto& entry : v.as_table().entries) {
      if (auto fault = toml_first_number_fault(entry.value)) {
        // Runs as the recursion unwinds, innermost key first: a fault at b inside a gets b, then a
        // in front of it.
        fault->prepend_key(entry.key);
        return fault;
      }
    }
    return std::nullopt;
  }
  return toml_number_fault(v);
}

TomlResult<bool> read_bool_toml(const toml::Value& v) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (!v.is_boolean()) return std::unexpected(toml_invalid_type(v, "a boolean"));
  return v.as_boolean();
}

TomlResult<std::string> read_string_toml(const toml::Value& v) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (!v.is_string()) return std::unexpected(toml_invalid_type(v, "a string"));
  return v.as_string();
}

// Success always holds a string; an absent key never gets here and keeps the record's default.
TomlResult<std::optional<std::string>> read_optional_string_toml(const toml::Value& v) {
  TomlResult<std::string> s = read_string_toml(v);
  if (!s) return std::unexpected(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

TomlResult<std::uint64_t> read_u64_toml(const toml::Value& v) { return read_integer<std::uint64_t>(v, "u64"); }
// Differs from the u64 reader only in the type word of its errors.
TomlResult<std::uint64_t> read_usize_toml(const toml::Value& v) { return read_integer<std::uint64_t>(v, "usize"); }
TomlResult<std::uint32_t> read_u32_toml(const toml::Value& v) { return read_integer<std::uint32_t>(v, "u32"); }
TomlResult<std::uint8_t> read_u8_toml(const toml::Value& v) { return read_integer<std::uint8_t>(v, "u8"); }
TomlResult<std::int64_t> read_i64_toml(const toml::Value& v) { return read_integer<std::int64_t>(v, "i64"); }

TomlResult<float> read_f32_toml(const toml::Value& v) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (v.is_float()) return narrow_to_f32(v.as_float().value);
  if (v.is_integer() && !beyond_64_bits(v.as_integer())) {
    const toml::Integer& i = v.as_integer();
    // Converting from 64 bits straight to float rounds once. Going through double could round
    // twice: 2^60 + 2^36 + 1 should become 2^60 + 2^37, but double drops the 1 and the resulting
    // tie falls to 2^60.
    return i.negative ? static_cast<float>(i.as_i64()) : static_cast<float>(i.as_u64());
  }
  return std::unexpected(toml_invalid_type(v, "f32"));
}

TomlResult<double> read_f64_toml(const toml::Value& v) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (v.is_float()) return v.as_float().value;
  if (v.is_integer() && !beyond_64_bits(v.as_integer())) {
    const toml::Integer& i = v.as_integer();
    // Integers above 2^53 may round: 9007199254740993 becomes 9007199254740992.
    return i.negative ? static_cast<double>(i.as_i64()) : static_cast<double>(i.as_u64());
  }
  return std::unexpected(toml_invalid_type(v, "f64"));
}

TomlResult<toml::Value> parse_toml_document(std::string_view text, std::shared_ptr<const std::string> source) {
  auto doc = toml::parse(text);
  if (!doc) {
    // The parser's messages are its own fixed texts.
    TomlReadError e(MaskedText::own(doc.error().message), doc.error().span);
    // read_toml_document_text passes a parse error on unchanged and attaches the source only to
    // errors of read_root, so it has to be attached here.
    e.set_source(std::move(source));
    return std::unexpected(std::move(e));
  }
  return std::move(*doc);
}

}  // namespace halvoro::config
