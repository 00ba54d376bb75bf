#pragma once
// The reading rules every configuration record follows in TOML: the value readers per field type,
// the {found} texts, the deferred number faults, the record forms (table, array, date-time) and
// the whole-document procedure.
//
// Every value reader gives an error without a span the span of the value it was handed.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/toml/toml.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/record.h"

namespace halvoro::config {

// {found} of an invalid-type error: `string "…"`, "integer `n`" (with " as i128" / " as u128"
// beyond both 64-bit ranges), "floating point `x`", "boolean `true`", "map", "sequence"; the
// value's own text quoted.
MaskedText toml_found(const toml::Value& v);

// "invalid type: {found}, expected {expected}" with the value's span.
TomlReadError toml_invalid_type(const toml::Value& v, std::string_view expected);

// "integer number overflowed" / "floating-point number overflowed" for a number literal beyond the
// 128-bit or double range; nothing for any other value.
std::optional<TomlReadError> toml_number_fault(const toml::Value& v);
// The first such fault anywhere inside `v` (tables in key order, arrays in order), with the key
// path below `v`: the only faults a skipped value can raise.
std::optional<TomlReadError> toml_first_number_fault(const toml::Value& v);

TomlResult<bool> read_bool_toml(const toml::Value& v);
TomlResult<std::string> read_string_toml(const toml::Value& v);
// A present key always gives a value, the empty string included.
TomlResult<std::optional<std::string>> read_optional_string_toml(const toml::Value& v);
TomlResult<std::uint64_t> read_u64_toml(const toml::Value& v);
TomlResult<std::uint64_t> read_usize_toml(const toml::Value& v);
TomlResult<std::uint32_t> read_u32_toml(const toml::Value& v);
TomlResult<std::uint8_t> read_u8_toml(const toml::Value& v);
TomlResult<std::int64_t> read_i64_toml(const toml::Value& v);
// An integer converts straight to the nearest float; a float is narrowed.
TomlResult<float> read_f32_toml(const toml::Value& v);
TomlResult<double> read_f64_toml(const toml::Value& v);

// An array whose every element is read by `element` (stopping at the first error).
template <typename T, typename F>
TomlResult<std::vector<T>> read_list_toml(const toml::Value& v, F&& element) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  if (!v.is_array()) return std::unexpected(toml_invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.as_array().size());
  for (const auto& item : v.as_array().items) {
    TomlResult<T> r = element(item);
    if (!r) {
      r.error().set_span_if_none(item.span());
      return std::unexpected(std::move(r.error()));
    }
    out.push_back(std::move(*r));
  }
  return out;
}

// ---- the record forms

namespace detail {
// The key and the record name are the model's own.
inline MaskedText missing_field(std::string_view key) {
  return MaskedText::own("missing field `" + std::string(key) + "`");
}
inline MaskedText short_array(std::size_t n, std::string_view name, std::size_t k) {
  return MaskedText::own("invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + " with " +
                         std::to_string(k) + " elements");
}
}  // namespace detail

// Table form: entries in byte order of their keys; unknown keys skipped (only their number
// faults count); each error gets the value's span and its key in front of the key path; missing
// keys from the record default, or "missing field" for a record without one.
template <typename R>
TomlResult<R> visit_record_table_toml(const toml::Table& table, const RecordSpec<R>& desc) {
  // Assigned, not chosen by ?: between temporaries, which GCC 12 at -O2 takes for a read of an
  // uninitialised string (-Wmaybe-uninitialized).
  R out{};
  if (desc.has_default()) out = desc.make_default();
  std::vector<bool> set(desc.fields.size(), false);
  for (const auto& entry : table.entries) {
    std::optional<std::size_t> index = desc.field_index(entry.key);
    if (!index) {
      if (auto fault = toml_first_number_fault(entry.value)) {
        fault->prepend_key(entry.key);
        return std::unexpected(std::move(*fault));
      }
      continue;
    }
    if (set[*index]) {
      return std::unexpected(
          // The key matched a field: it is the model's own.
          std::move(TomlReadError(MaskedText::own("duplicate field `" + entry.key + "`"), entry.key_span)
                        .prepend_key(entry.key)));
    }
    if (auto error = desc.fields[*index].read_toml(out, entry.value)) {
      error->set_span_if_none(entry.value.span());
      error->prepend_key(entry.key);
      return std::unexpected(std::move(*error));
    }
    set[*index] = true;
  }
  if (!desc.has_default()) {
    for (std::size_t i = 0; i < desc.fields.size(); ++i)
      if (!set[i]) return std::unexpected(TomlReadError(detail::missing_field(desc.fields[i].key)));
  }
  return out;
}

// Array form: element i is the value of the key at position i; surplus elements are ignored
// unread; a short array leaves the rest at the default (a record without one fails).
template <typename R>
TomlResult<R> visit_record_array_toml(const toml::Array& array, const RecordSpec<R>& desc) {
  R out{};
  if (desc.has_default()) out = desc.make_default();
  const std::size_t n = std::min(array.size(), desc.fields.size());
  for (std::size_t i = 0; i < n; ++i) {
    const toml::Value& item = array.items[i];
    if (auto error = desc.fields[i].read_toml(out, item)) {
      error->set_span_if_none(item.span());
      return std::unexpected(std::move(*error));
    }
  }
  if (!desc.has_default() && array.size() < desc.fields.size())
    return std::unexpected(TomlReadError(detail::short_array(array.size(), desc.name, desc.fields.size())));
  return out;
}

// Dispatch on the shape: table, array, date-time (every key missing), else invalid type.
template <typename R>
TomlResult<R> read_record_toml(const toml::Value& v, const RecordSpec<R>& desc) {
  if (auto fault = toml_number_fault(v)) return std::unexpected(std::move(*fault));
  TomlResult<R> r = v.is_table()       ? visit_record_table_toml(v.as_table(), desc)
                    : v.is_array()     ? visit_record_array_toml(v.as_array(), desc)
                    : v.is_date_time() ? visit_record_table_toml(toml::Table{}, desc)
                                       : std::unexpected(toml_invalid_type(v, desc.expected_text()));
  if (!r) r.error().set_span_if_none(v.span());
  return r;
}

// ---- documents

// Parses the text; a syntax error comes back with its span and the source attached.
TomlResult<toml::Value> parse_toml_document(std::string_view text, std::shared_ptr<const std::string> source);

// Reads a document's root table with `read_root` (e.g. a lambda calling visit_record_table_toml),
// attaching the text as the source of any error.
template <typename R, typename F>
TomlResult<R> read_toml_document_text(std::string_view text, F&& read_root) {
  auto source = std::make_shared<const std::string>(text);
  TomlResult<toml::Value> doc = parse_toml_document(text, source);
  if (!doc) return std::unexpected(std::move(doc.error()));
  TomlResult<R> r = read_root(doc->as_table());
  if (!r) r.error().set_source(std::move(source));
  return r;
}

// The same from bytes: invalid UTF-8 fails first, with the decoder's text and no position.
template <typename R, typename F>
TomlResult<R> read_toml_document_bytes(std::string_view bytes, F&& read_root) {
  if (auto message = utf8_error_message(bytes)) return std::unexpected(TomlReadError(MaskedText::own(*message)));
  return read_toml_document_text<R>(bytes, std::forward<F>(read_root));
}

// A whole document read as the record of `desc`.
template <typename R>
TomlResult<R> read_toml_document(std::string_view bytes, const RecordSpec<R>& desc) {
  return read_toml_document_bytes<R>(bytes, [&](const toml::Table& root) { return visit_record_table_toml(root, desc); });
}

}  // namespace halvoro::config
