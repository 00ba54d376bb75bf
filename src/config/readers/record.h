#pragma once
// The description of a configuration record that both readers (TOML and JSON) follow: its name,
// its keys in key order (the order of the array form) with a field reader per key, and how a
// missing key is filled in. Section readers declare one `RecordSpec` per record (see
// record_fields.h for `field(...)`) and hand it to the record engines of toml_rules.h and
// json_rules.h.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/toml/toml.h"
#include "src/config/readers/read_error.h"

namespace halvoro::config {

template <typename R>
struct FieldSpec {
  std::string_view key;
  // Reads the value into its member of the record; an error comes back as is (the engine adds
  // the value's span and the key).
  std::function<std::optional<TomlReadError>(R&, const toml::Value&)> read_toml;
  std::function<std::optional<JsonReadError>(R&, const nlohmann::json&)> read_json;
};

template <typename R>
struct RecordSpec {
  // The record's name in errors: "struct {name}".
  std::string_view name;
  // In key order; a key's position is its place in the array form.
  std::vector<FieldSpec<R>> fields;
  // The record default that fills in missing keys. Empty for a record without a default: every key
  // is then required ("missing field `{key}`", and a short array form fails).
  std::function<R()> make_default = [] { return R{}; };

  bool has_default() const { return static_cast<bool>(make_default); }

  // The key matcher: a key's position, or nothing for a key to ignore (exact bytes).
  std::optional<std::size_t> field_index(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].key == key) return i;
    return std::nullopt;
  }

  std::string expected_text() const { return "struct " + std::string(name); }
};

// Section readers make their records known to nested fields by declaring, in the record's
// namespace, `const RecordSpec<R>& record_spec(std::type_identity<R>);` (found by ADL).
template <typename R>
concept HasRecordSpec = requires { { record_spec(std::type_identity<R>{}) } -> std::same_as<const RecordSpec<R>&>; };

}  // namespace halvoro::config
