// Readers of the weather, branding, remote-management and alert sections.

#include "src/config/readers/section_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// Key order is part of the file format: in the array form, element i goes to the field at index i,
// so a new key belongs at the end. With this list an array of two elements sets enabled and
// refresh_minutes, and the other two keep the values of WeatherConfig::defaults().
const RecordSpec<WeatherConfig>& record_spec(std::type_identity<WeatherConfig>) {
  // Built on the first call and shared by all later ones, so the returned reference stays valid
  // while the program runs normally.
  static const RecordSpec<WeatherConfig> desc{"WeatherConfig",
                                              {
                                                  field("enabled", &WeatherConfig::enabled),
                                                  field("refresh_minutes", &WeatherConfig::refresh_minutes),
                                                  field("user_agent", &WeatherConfig::user_agent),
                                                  field<kind::usize>("max_periods", &WeatherConfig::max_periods),
                                              },
                                              [] { return WeatherConfig::defaults(); }};
  return desc;
}

const RecordSpec<BrandingConfig>& record_spec(std::type_identity<BrandingConfig>) {
  // No default function is passed here, unlike for weather, so the fill for missing keys comes
  // from RecordSpec itself and not from a defaults() call.
  static const RecordSpec<BrandingConfig> desc{"BrandingConfig",
                                               {
                                                   field("background_image", &BrandingConfig::background_image),
                                                   field("background_opacity", &BrandingConfig::background_opacity),
                                                   field("logo_image", &BrandingConfig::logo_image),
                                                   field("logo_opacity", &BrandingConfig::logo_opacity),
                                                   field("logo_height", &BrandingConfig::logo_height),
                                                   field("logo_position", &BrandingConfig::logo_position),
                                               }};
  return desc;
}

const RecordSpec<RemoteManagementConfig>& record_spec(std::type_identity<RemoteManagementConfig>) {
  // The lambda puts off the defaults() call until a read needs a record to start from. A table
  // holding just service_url overwrites that one field and leaves the other seven at their
  // defaults.
  static const RecordSpec<RemoteManagementConfig> desc{
      "RemoteManagementConfig",
      {
          field("enabled", &RemoteManagementConfig::enabled),
          field("service_url", &RemoteManagementConfig::service_url),
          field("display_name", &RemoteManagementConfig::display_name),
          field("board_id", &RemoteManagementConfig::board_id),
          field("board_token", &RemoteManagementConfig::board_token),
          field("applied_revision", &RemoteManagementConfig::applied_revision),
          field("poll_seconds", &RemoteManagementConfig::poll_seconds),
          field("protocol_version", &RemoteManagementConfig::protocol_version),
      },
      [] { return RemoteManagementConfig::defaults(); }};
  return desc;
}

const RecordSpec<AlertsConfig>& record_spec(std::type_identity<AlertsConfig>) {
  // A sixth element in the array form is ignored unread, while an unknown key in the table form is
  // still searched for overflowed numbers.
  static const RecordSpec<AlertsConfig> desc{
      "AlertsConfig",
      {
          field("sof_zman_ksh_enabled", &AlertsConfig::sof_zman_ksh_enabled),
          field("sof_zman_ksh_lead_seconds", &AlertsConfig::sof_zman_ksh_lead_seconds),
          field("sof_zman_ksh_flash_hz", &AlertsConfig::sof_zman_ksh_flash_hz),
          field("sof_zman_ksh_sound_enabled", &AlertsConfig::sof_zman_ksh_sound_enabled),
          field("sof_zman_ksh_sound_seconds", &AlertsConfig::sof_zman_ksh_sound_seconds),
      }};
  return desc;
}

// The second argument is pasted into the function names, so each pair must match its
// HALVORO_DECLARE_RECORD_READERS line in the header; otherwise a declared reader such as
// read_weather_config_toml is left without a definition.
HALVORO_DEFINE_RECORD_READERS(WeatherConfig, weather_config)
HALVORO_DEFINE_RECORD_READERS(BrandingConfig, branding_config)
HALVORO_DEFINE_RECORD_READERS(RemoteManagementConfig, remote_management_config)
HALVORO_DEFINE_RECORD_READERS(AlertsConfig, alerts_config)

}  // namespace halvoro::config
