/*
 * Reduces the two spellings of an enum value, plain or wrapped in a one-entry container, to a name
 * and an optional payload pointer. The read_enum templates take the name first, match it against
 * the enum, and check the payload last, so an unknown name is reported before a bad payload. Names
 * and payload pointers refer into the value being read, which must outlive them.
 */
#include "src/config/readers/enum_readers.h"

#include "src/config/readers/json_rules.h"
#include "src/config/readers/toml_rules.h"

namespace halvoro::config::detail {

// The number check comes first, so its error takes precedence over "wanted string or table".
TomlResult<TomlEnumName> toml_enum_name(const toml::Value& v) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (v.is_string()) return TomlEnumName{v.as_string(), v.span(), nullptr};
  if (v.is_table()) {
    const toml::Table& t = v.as_table();
    if (t.empty()) return std::unexpected(TomlReadError("wanted exactly 1 element, found 0 elements", v.span()));
    if (t.size() > 1) return std::unexpected(TomlReadError("wanted exactly 1 element, more than 1 element", v.span()));
    const toml::Entry& e = t.entries.front();
    // The key's own span is passed on, so an unknown name is reported at the key and not at the
    // whole table.
    return TomlEnumName{e.key, e.key_span, &e.value};
  }
  return std::unexpected(TomlReadError("wanted string or table", v.span()));
}

// Both { x = {} } and { x = [] } pass as carrying nothing. { x = { a = 1 } } fails with "expected
// empty table", and { x = 5 } with "expected table, found integer".
std::optional<TomlReadError> toml_enum_payload_fault(const toml::Value& payload) {
  switch (payload.kind()) {
    case toml::Kind::table:
      if (payload.as_table().empty()) return std::nullopt;
      return TomlReadError("expected empty table", payload.span());
    case toml::Kind::array:
      if (payload.as_array().empty()) return std::nullopt;
      return TomlReadError("expected empty array", payload.span());
    case toml::Kind::string: return TomlReadError("expected table, found string", payload.span());
    case toml::Kind::integer: return TomlReadError("expected table, found integer", payload.span());
    case toml::Kind::floating: return TomlReadError("expected table, found float", payload.span());
    case toml::Kind::boolean: return TomlReadError("expected table, found boolean", payload.span());
    case toml::Kind::date_time: return TomlReadError("expected table, found datetime", payload.span());
  }
  return std::nullopt;
}

JsonResult<JsonEnumName> json_enum_name(const nlohmann::json& v) {
  if (v.is_string()) return JsonEnumName{v.get_ref<const std::string&>(), nullptr};
  if (v.is_object()) {
    // An empty object and one with several keys get the same message here, whereas the TOML side
    // tells them apart.
    if (v.size() != 1) return std::unexpected(JsonReadError{"invalid value: map, expected map with a single key"});
    auto it = v.begin();
    return JsonEnumName{it.key(), &it.value()};
  }
  return std::unexpected(json_invalid_type(v, "string or map"));
}

// JSON marks the empty payload with null, which TOML lacks. {"x": null} passes, while {"x": {}}
// fails with "invalid type: map, expected unit".
std::optional<JsonReadError> json_enum_payload_fault(const nlohmann::json& payload) {
  if (payload.is_null()) return std::nullopt;
  return json_invalid_type(payload, "unit");
}

}  // namespace halvoro::config::detail
