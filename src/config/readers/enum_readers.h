#pragma once
// The value shapes an enum field accepts: a name as a string, or a table (TOML) / object (JSON)
// whose single key is the name and whose value carries nothing.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/toml/toml.h"
#include "src/config/enums.h"
#include "src/config/readers/read_error.h"

namespace halvoro::config {

namespace detail {

// The name of an enum value in TOML and where it stands; or the shape error.
struct TomlEnumName {
  std::string_view name;
  toml::Span span;
  const toml::Value* payload = nullptr;  // the table form's value, checked after the name
};
TomlResult<TomlEnumName> toml_enum_name(const toml::Value& v);
std::optional<TomlReadError> toml_enum_payload_fault(const toml::Value& payload);

struct JsonEnumName {
  std::string_view name;
  const nlohmann::json* payload = nullptr;
};
JsonResult<JsonEnumName> json_enum_name(const nlohmann::json& v);
std::optional<JsonReadError> json_enum_payload_fault(const nlohmann::json& payload);

}  // namespace detail

template <ConfigEnum E>
TomlResult<E> read_enum_toml(const toml::Value& v) {
  TomlResult<detail::TomlEnumName> name = detail::toml_enum_name(v);
  if (!name) return std::unexpected(std::move(name.error()));
  std::optional<E> value = enum_from_name<E>(name->name);
  if (!value) return std::unexpected(TomlReadError(unknown_variant_text<E>(name->name), name->span));
  if (name->payload) {
    if (auto fault = detail::toml_enum_payload_fault(*name->payload)) return std::unexpected(std::move(*fault));
  }
  return *value;
}

template <ConfigEnum E>
JsonResult<E> read_enum_json(const nlohmann::json& v) {
  JsonResult<detail::JsonEnumName> name = detail::json_enum_name(v);
  if (!name) return std::unexpected(std::move(name.error()));
  std::optional<E> value = enum_from_name<E>(name->name);
  if (!value) return std::unexpected(JsonReadError{unknown_variant_text<E>(name->name)});
  if (name->payload) {
    if (auto fault = detail::json_enum_payload_fault(*name->payload)) return std::unexpected(std::move(*fault));
  }
  return *value;
}

}  // namespace halvoro::config
