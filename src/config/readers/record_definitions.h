/*
 * Generates the functions that turn a TOML or JSON value into one record. The `read_` functions
 * accept a value of whatever shape and leave it to the engine, while the `visit_` functions serve
 * callers that already hold a table, object or array. Each of them fetches the same `RecordSpec`,
 * so both formats share one set of keys, one order and one source of defaults.
 */
#pragma once
// Defines the reader pieces that section_readers.h declares for a record, all of them thin
// wrappers of the shared engines over the record's `record_spec`. Include after the record's
// `record_spec` is declared.

#include <nlohmann/json.hpp>

#include "src/config/readers/json_rules.h"
#include "src/config/readers/toml_rules.h"

// The functions are not inline, so expand this once per record and in a .cpp file; a second
// expansion in the program would define them twice. The JSON visitors test the shape first because
// `nlohmann::json` is one type for every value, whereas the TOML visitors have it fixed by their
// parameter type. A wrong shape gives an error that names the record, such as "struct
// PaymentsConfig".
#define HALVORO_DEFINE_RECORD_READERS(Record, snake)                                                  \
  TomlResult<Record> read_##snake##_toml(const ::toml::Value& value) {                                \
    return read_record_toml(value, record_spec(std::type_identity<Record>{}));                         \
  }                                                                                                    \
  TomlResult<Record> visit_##snake##_table(const ::toml::Table& table) {                              \
    return visit_record_table_toml(table, record_spec(std::type_identity<Record>{}));                  \
  }                                                                                                    \
  TomlResult<Record> visit_##snake##_array(const ::toml::Array& array) {                              \
    return visit_record_array_toml(array, record_spec(std::type_identity<Record>{}));                  \
  }                                                                                                    \
  std::optional<std::size_t> snake##_field_index(std::string_view key) {                              \
    return record_spec(std::type_identity<Record>{}).field_index(key);                                 \
  }                                                                                                    \
  JsonResult<Record> read_##snake##_json(const nlohmann::json& value) {                               \
    return read_record_json(value, record_spec(std::type_identity<Record>{}));                         \
  }                                                                                                    \
  JsonResult<Record> visit_##snake##_object_json(const nlohmann::json& object) {                      \
    if (!object.is_object()) return std::unexpected(json_invalid_type(object, record_spec(std::type_identity<Record>{}).expected_text())); \
    return visit_record_object_json(object, record_spec(std::type_identity<Record>{}));                \
  }                                                                                                    \
  JsonResult<Record> visit_##snake##_array_json(const nlohmann::json& array) {                        \
    if (!array.is_array()) return std::unexpected(json_invalid_type(array, record_spec(std::type_identity<Record>{}).expected_text())); \
    return visit_record_array_json(array, record_spec(std::type_identity<Record>{}));                  \
  }
