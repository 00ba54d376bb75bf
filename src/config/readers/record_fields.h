#pragma once
// Declaring a record's fields for both readers. A field is a key, a member and a value kind; the
// kind follows from the member's type (bool, std::string, std::optional<std::string>, uint64_t
// "u64", uint32_t, uint8_t, int64_t, float, double, std::vector of any of these, configuration
// enums, and records that have a `record_spec`) unless given explicitly, as for "usize":
//
//   const RecordSpec<LocationConfig>& record_spec(std::type_identity<LocationConfig>) {
//     static const RecordSpec<LocationConfig> desc{"LocationConfig", {
//         field("name", &LocationConfig::name),
//         field("latitude", &LocationConfig::latitude),
//         field<kind::usize>("max_items", &LocationConfig::max_items),
//     }};
//     return desc;
//   }
//   TomlResult<LocationConfig> read_location_config_toml(const toml::Value& v) {
//     return read_record_toml(v, record_spec(std::type_identity<LocationConfig>{}));
//   }
//
// A field with rules of its own takes its two readers: field("k", &R::k, toml_reader, json_reader).

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "src/config/enums.h"
#include "src/config/readers/enum_readers.h"
#include "src/config/readers/json_rules.h"
#include "src/config/readers/record.h"
#include "src/config/readers/toml_rules.h"

namespace halvoro::config {

namespace kind {

// A kind read by one plain function per format.
template <typename T, TomlResult<T> (*TomlReader)(const ::toml::Value&), JsonResult<T> (*JsonReader)(const nlohmann::json&)>
struct plain {
  using type = T;
  static TomlResult<T> toml(const ::toml::Value& v) { return TomlReader(v); }
  static JsonResult<T> json(const nlohmann::json& v) { return JsonReader(v); }
};
using boolean = plain<bool, read_bool_toml, read_bool_json>;
using text = plain<std::string, read_string_toml, read_string_json>;
using optional_text = plain<std::optional<std::string>, read_optional_string_toml, read_optional_string_json>;
using u64 = plain<std::uint64_t, read_u64_toml, read_u64_json>;
using usize = plain<std::uint64_t, read_usize_toml, read_usize_json>;
using u32 = plain<std::uint32_t, read_u32_toml, read_u32_json>;
using u8 = plain<std::uint8_t, read_u8_toml, read_u8_json>;
using i64 = plain<std::int64_t, read_i64_toml, read_i64_json>;
using f32 = plain<float, read_f32_toml, read_f32_json>;
using f64 = plain<double, read_f64_toml, read_f64_json>;

template <typename K>
struct list {
  using type = std::vector<typename K::type>;
  static TomlResult<type> toml(const ::toml::Value& v) { return read_list_toml<typename K::type>(v, &K::toml); }
  static JsonResult<type> json(const nlohmann::json& v) { return read_list_json<typename K::type>(v, &K::json); }
};

template <ConfigEnum E>
struct enumeration {
  using type = E;
  static TomlResult<E> toml(const ::toml::Value& v) { return read_enum_toml<E>(v); }
  static JsonResult<E> json(const nlohmann::json& v) { return read_enum_json<E>(v); }
};

template <typename R>
struct record {
  using type = R;
  static TomlResult<R> toml(const ::toml::Value& v) { return read_record_toml(v, record_spec(std::type_identity<R>{})); }
  static JsonResult<R> json(const nlohmann::json& v) { return read_record_json(v, record_spec(std::type_identity<R>{})); }
};

}  // namespace kind

// The value kind of a member type.
template <typename T>
struct default_kind;
template <> struct default_kind<bool> { using type = kind::boolean; };
template <> struct default_kind<std::string> { using type = kind::text; };
template <> struct default_kind<std::optional<std::string>> { using type = kind::optional_text; };
template <> struct default_kind<std::uint64_t> { using type = kind::u64; };
template <> struct default_kind<std::uint32_t> { using type = kind::u32; };
template <> struct default_kind<std::uint8_t> { using type = kind::u8; };
template <> struct default_kind<std::int64_t> { using type = kind::i64; };
template <> struct default_kind<float> { using type = kind::f32; };
template <> struct default_kind<double> { using type = kind::f64; };
template <typename T>
struct default_kind<std::vector<T>> { using type = kind::list<typename default_kind<T>::type>; };
template <ConfigEnum E>
struct default_kind<E> { using type = kind::enumeration<E>; };
template <HasRecordSpec R>
struct default_kind<R> { using type = kind::record<R>; };

// A field read by its kind `K` (by default the member type's kind).
template <typename K = void, typename R, typename T>
FieldSpec<R> field(std::string_view key, T R::*member) {
  using Kind = std::conditional_t<std::is_void_v<K>, typename default_kind<T>::type, K>;
  static_assert(std::is_same_v<typename Kind::type, T>, "the kind reads another type than the member holds");
  return FieldSpec<R>{
      key,
      [member](R& r, const ::toml::Value& v) -> std::optional<TomlReadError> {
        TomlResult<T> x = Kind::toml(v);
        if (!x) return std::move(x.error());
        r.*member = std::move(*x);
        return std::nullopt;
      },
      [member](R& r, const nlohmann::json& v) -> std::optional<JsonReadError> {
        JsonResult<T> x = Kind::json(v);
        if (!x) return std::move(x.error());
        r.*member = std::move(*x);
        return std::nullopt;
      },
  };
}

// A field with its own readers: `toml_reader(const toml::Value&) -> TomlResult<T>` and
// `json_reader(const nlohmann::json&) -> JsonResult<T>`.
template <typename R, typename T, typename FT, typename FJ>
FieldSpec<R> field(std::string_view key, T R::*member, FT toml_reader, FJ json_reader) {
  return FieldSpec<R>{
      key,
      [member, toml_reader](R& r, const ::toml::Value& v) -> std::optional<TomlReadError> {
        TomlResult<T> x = toml_reader(v);
        if (!x) return std::move(x.error());
        r.*member = std::move(*x);
        return std::nullopt;
      },
      [member, json_reader](R& r, const nlohmann::json& v) -> std::optional<JsonReadError> {
        JsonResult<T> x = json_reader(v);
        if (!x) return std::move(x.error());
        r.*member = std::move(*x);
        return std::nullopt;
      },
  };
}

}  // namespace halvoro::config
