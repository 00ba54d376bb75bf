/*
 * Describes the root configuration record and turns a complete TOML document into an AppConfig.
 * The byte and text entry points both end in parse_app_config_bytes, so they share one UTF-8 check
 * and one set of errors. That function passes the raw input to the document reader together with a
 * callback, which receives the parsed root table and fills the record from it. The JSON path uses
 * the same field table, so a change to that table affects both formats.
 */
#include "src/config/readers/document_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// The default is passed as a function, which the JSON visitors call at the start of each read, so
// a read begins from a fresh AppConfig. The object {"fullscreen": true} therefore changes one
// field and leaves the other 21 as defaults() made them. New keys belong at the end, since the
// array form addresses fields by position.
const RecordSpec<AppConfig>& record_spec(std::type_identity<AppConfig>) {
  static const RecordSpec<AppConfig> desc{"AppConfig",
                                          {
                                              field("config_revision", &AppConfig::config_revision),
                                              field("onboarding_completed", &AppConfig::onboarding_completed),
                                              field("window_title", &AppConfig::window_title),
                                              field("fullscreen", &AppConfig::fullscreen),
                                              field("sample_mode", &AppConfig::sample_mode),
                                              field("external_display", &AppConfig::external_display),
                                              field("ticker_text", &AppConfig::ticker_text),
                                              field("timezone", &AppConfig::timezone),
                                              field("location", &AppConfig::location),
                                              field("zmanim", &AppConfig::zmanim),
                                              field("services", &AppConfig::services),
                                              field("classes", &AppConfig::classes),
                                              field("ui", &AppConfig::ui),
                                              field("overrides", &AppConfig::overrides),
                                              field("datasets", &AppConfig::datasets),
                                              field("weather", &AppConfig::weather),
                                              field("branding", &AppConfig::branding),
                                              field("payments", &AppConfig::payments),
                                              field("remote_management", &AppConfig::remote_management),
                                              field("alerts", &AppConfig::alerts),
                                              field("experimental", &AppConfig::experimental),
                                              field("content", &AppConfig::content),
                                          },
                                          [] { return AppConfig::defaults(); }};
  return desc;
}

HALVORO_DEFINE_RECORD_READERS(AppConfig, app_config)

std::optional<std::size_t> app_config_field_index_json(std::string_view key) { return app_config_field_index(key); }

// The visitor is passed as a callback because the root table exists only after decoding and
// parsing have succeeded; on an earlier failure there is nothing to visit.
TomlResult<AppConfig> parse_app_config_bytes(std::string_view bytes) {
  return read_toml_document_bytes<AppConfig>(bytes, [](const toml::Table& root) { return visit_app_config_table(root); });
}

// Viewing the bytes as char is allowed by the aliasing rules and copies nothing. The explicit
// length keeps embedded zero bytes in the input, and an empty span becomes an empty view.
TomlResult<AppConfig> parse_app_config(std::span<const std::uint8_t> bytes) {
  return parse_app_config_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TomlResult<AppConfig> parse_app_config(std::string_view text) {
  // A C++ string carries no guarantee of UTF-8, so the text form checks it too.
  return parse_app_config_bytes(text);
}

}  // namespace halvoro::config
