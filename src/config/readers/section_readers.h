#pragma once
// The readers of every configuration record below the document, from a TOML value and from a JSON
// value. Each record has the same set of pieces:
//
//   record_spec(std::type_identity<R>)   its keys in key order and its missing-key values
//   read_X_toml(value)                   dispatch: table, array, date-time (all missing), else error
//   visit_X_table(table) / visit_X_array(array)
//   X_field_index(key)                   the key's position (the array form's index), or nothing
//   read_X_json(value)                   dispatch: object, array, else error
//   visit_X_object_json(object) / visit_X_array_json(array)
//
// The key matcher serves both formats: keys match byte for byte in TOML and JSON alike.
// Missing keys take the record type's own default, with two records that differ from what
// `AppConfig::defaults()` holds: an account table that is present takes `PaymentAccountConfig{}`
// (enabled, empty texts), and `ExperimentalConfig`'s default is built from its template with the
// `live_770` preset applied (the preset read from the section is never applied).

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "lib/toml/toml.h"
#include "src/config/app_config.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/record.h"

#define HALVORO_DECLARE_RECORD_READERS(Record, snake)                              \
  const RecordSpec<Record>& record_spec(std::type_identity<Record>);               \
  TomlResult<Record> read_##snake##_toml(const ::toml::Value& value);              \
  TomlResult<Record> visit_##snake##_table(const ::toml::Table& table);            \
  TomlResult<Record> visit_##snake##_array(const ::toml::Array& array);            \
  std::optional<std::size_t> snake##_field_index(std::string_view key);            \
  JsonResult<Record> read_##snake##_json(const nlohmann::json& value);             \
  JsonResult<Record> visit_##snake##_object_json(const nlohmann::json& object);    \
  JsonResult<Record> visit_##snake##_array_json(const nlohmann::json& array);

namespace halvoro::config {

// Location and schedule.
HALVORO_DECLARE_RECORD_READERS(LocationConfig, location_config)
HALVORO_DECLARE_RECORD_READERS(ZmanimConfig, zmanim_config)
HALVORO_DECLARE_RECORD_READERS(ServicesConfig, services_config)
HALVORO_DECLARE_RECORD_READERS(ServiceRule, service_rule)
HALVORO_DECLARE_RECORD_READERS(ClassesConfig, classes_config)
// No record default: both keys are required ("missing field `time`", and an array form of fewer
// than two elements is "invalid length {n}, expected struct ClassItem with 2 elements").
HALVORO_DECLARE_RECORD_READERS(ClassItem, class_item)

// Display and content.
HALVORO_DECLARE_RECORD_READERS(UiConfig, ui_config)
HALVORO_DECLARE_RECORD_READERS(FontConfig, font_config)
HALVORO_DECLARE_RECORD_READERS(ExternalDisplayConfig, external_display_config)
HALVORO_DECLARE_RECORD_READERS(ContentConfig, content_config)

// Payments.
HALVORO_DECLARE_RECORD_READERS(PaymentsConfig, payments_config)
HALVORO_DECLARE_RECORD_READERS(PaymentAccountConfig, payment_account_config)

// Weather, branding, remote management, alerts.
HALVORO_DECLARE_RECORD_READERS(WeatherConfig, weather_config)
HALVORO_DECLARE_RECORD_READERS(BrandingConfig, branding_config)
HALVORO_DECLARE_RECORD_READERS(RemoteManagementConfig, remote_management_config)
HALVORO_DECLARE_RECORD_READERS(AlertsConfig, alerts_config)

// Live stream, override files, datasets.
HALVORO_DECLARE_RECORD_READERS(ExperimentalConfig, experimental_config)
HALVORO_DECLARE_RECORD_READERS(OverridesConfig, overrides_config)
HALVORO_DECLARE_RECORD_READERS(DatasetsConfig, datasets_config)

// The default that fills the missing keys of a present `experimental` section: the template
// (empty URL, kind `iframe`) with `apply_preset(live_770)`; equal to `ExperimentalConfig{}`.
ExperimentalConfig experimental_config_read_default();

}  // namespace halvoro::config
