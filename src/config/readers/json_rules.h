#pragma once
// The reading rules every configuration record follows on the JSON path: the value readers per
// value kind, the {found} texts and the record forms (object, array). Errors are one message with
// no key path and no position. Objects are visited in their own order, which for `nlohmann::json`
// is ascending byte order of the keys.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/config/readers/read_error.h"
#include "src/config/readers/record.h"

namespace halvoro::config {

// {found}: "null", "boolean `true`", "integer `n`", "floating point `x`" (x as the JSON text
// writer spells it), `string "…"`, "sequence", "map"; the value's own text quoted.
MaskedText json_found(const nlohmann::json& v);

// "invalid type: {found}, expected {expected}"
JsonReadError json_invalid_type(const nlohmann::json& v, std::string_view expected);

JsonResult<bool> read_bool_json(const nlohmann::json& v);
JsonResult<std::string> read_string_json(const nlohmann::json& v);
// null is absent; a string (the empty one included) is present.
JsonResult<std::optional<std::string>> read_optional_string_json(const nlohmann::json& v);
JsonResult<std::uint64_t> read_u64_json(const nlohmann::json& v);
JsonResult<std::uint64_t> read_usize_json(const nlohmann::json& v);
JsonResult<std::uint32_t> read_u32_json(const nlohmann::json& v);
JsonResult<std::uint8_t> read_u8_json(const nlohmann::json& v);
JsonResult<std::int64_t> read_i64_json(const nlohmann::json& v);
// Any number, converted straight to the nearest float; beyond the float range an infinity.
JsonResult<float> read_f32_json(const nlohmann::json& v);
JsonResult<double> read_f64_json(const nlohmann::json& v);

template <typename T, typename F>
JsonResult<std::vector<T>> read_list_json(const nlohmann::json& v, F&& element) {
  if (!v.is_array()) return std::unexpected(json_invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    JsonResult<T> r = element(item);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

// Object form: keys in the object's (byte) order, unknown keys dropped unread, missing keys from
// the record default or "missing field" for a record without one.
template <typename R>
JsonResult<R> visit_record_object_json(const nlohmann::json& object, const RecordSpec<R>& desc) {
  // Assigned, not chosen by ?: between temporaries, which GCC 12 at -O2 takes for a read of an
  // uninitialised string (-Wmaybe-uninitialized).
  R out{};
  if (desc.has_default()) out = desc.make_default();
  std::vector<bool> set(desc.fields.size(), false);
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::optional<std::size_t> index = desc.field_index(it.key());
    if (!index) continue;
    if (set[*index]) return std::unexpected(JsonReadError{MaskedText::own("duplicate field `" + it.key() + "`")});
    if (auto error = desc.fields[*index].read_json(out, it.value())) return std::unexpected(std::move(*error));
    set[*index] = true;
  }
  if (!desc.has_default()) {
    for (std::size_t i = 0; i < desc.fields.size(); ++i)
      if (!set[i])
        return std::unexpected(JsonReadError{MaskedText::own("missing field `" + std::string(desc.fields[i].key) + "`")});
  }
  return out;
}

// Array form: element i is the value of the key at position i; the keys are read first, then a
// surplus fails with "invalid length {n}, expected fewer elements in array".
template <typename R>
JsonResult<R> visit_record_array_json(const nlohmann::json& array, const RecordSpec<R>& desc) {
  R out{};
  if (desc.has_default()) out = desc.make_default();
  const std::size_t n = std::min(array.size(), desc.fields.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto error = desc.fields[i].read_json(out, array[i])) return std::unexpected(std::move(*error));
  }
  if (!desc.has_default() && array.size() < desc.fields.size()) {
    return std::unexpected(JsonReadError{MaskedText::own("invalid length " + std::to_string(array.size()) +
                                                         ", expected struct " + std::string(desc.name) + " with " +
                                                         std::to_string(desc.fields.size()) + " elements")});
  }
  if (array.size() > desc.fields.size()) {
    return std::unexpected(
        JsonReadError{MaskedText::own("invalid length " + std::to_string(array.size()) +
                                      ", expected fewer elements in array")});
  }
  return out;
}

template <typename R>
JsonResult<R> read_record_json(const nlohmann::json& v, const RecordSpec<R>& desc) {
  if (v.is_object()) return visit_record_object_json(v, desc);
  if (v.is_array()) return visit_record_array_json(v, desc);
  return std::unexpected(json_invalid_type(v, desc.expected_text()));
}

}  // namespace halvoro::config
