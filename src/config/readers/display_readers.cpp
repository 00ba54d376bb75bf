// Readers of the display and content sections: ui with its font, the external display, content.

#include "src/config/readers/section_readers.h"

#include "src/config/readers/record_definitions.h"
#include "src/config/readers/record_fields.h"

namespace halvoro::config {

// The function-local static is built once, on the first call, and lives until the program ends, so
// callers can hold the returned reference. The std::type_identity argument is an empty tag that
// only selects the overload.
const RecordSpec<FontConfig>& record_spec(std::type_identity<FontConfig>) {
  static const RecordSpec<FontConfig> desc{
      "FontConfig", {field("preset", &FontConfig::preset), field("custom_path", &FontConfig::custom_path)}};
  return desc;
}

// The order of the fields is part of the format: in the JSON array form, element 0 is language, 1
// theme, 2 font and 3 scroll_speed_multiplier. A key inserted in the middle would shift the
// meaning of the elements after it.
const RecordSpec<UiConfig>& record_spec(std::type_identity<UiConfig>) {
  static const RecordSpec<UiConfig> desc{"UiConfig",
                                         {
                                             field("language", &UiConfig::language),
                                             field("theme", &UiConfig::theme),
                                             field("font", &UiConfig::font),
                                             field("scroll_speed_multiplier", &UiConfig::scroll_speed_multiplier),
                                         }};
  return desc;
}

// With one field, a JSON array of two elements has its first read as mode and then fails with
// "invalid length 2, expected fewer elements in array".
const RecordSpec<ExternalDisplayConfig>& record_spec(std::type_identity<ExternalDisplayConfig>) {
  static const RecordSpec<ExternalDisplayConfig> desc{"ExternalDisplayConfig",
                                                      {field("mode", &ExternalDisplayConfig::mode)}};
  return desc;
}

// Many of these keys also occur in DAY_OVERRIDES_KEYS, but at other positions: mispalelim_he is 11
// here and 8 there, because the three show_ switches come before it. An index from one table must
// not be used with the other.
const RecordSpec<ContentConfig>& record_spec(std::type_identity<ContentConfig>) {
  static const RecordSpec<ContentConfig> desc{
      "ContentConfig",
      {
          field("yom_chabad_he", &ContentConfig::yom_chabad_he),
          field("hayom_yom_he", &ContentConfig::hayom_yom_he),
          field("hayom_yom_en", &ContentConfig::hayom_yom_en),
          field("tehillim_he", &ContentConfig::tehillim_he),
          field("shiurei_limud_he", &ContentConfig::shiurei_limud_he),
          field("jewish_history_he", &ContentConfig::jewish_history_he),
          field("daily_thought_he", &ContentConfig::daily_thought_he),
          field("laws_and_customs_he", &ContentConfig::laws_and_customs_he),
          field("show_jewish_history_panel", &ContentConfig::show_jewish_history_panel),
          field("show_daily_thought_panel", &ContentConfig::show_daily_thought_panel),
          field("show_laws_and_customs_panel", &ContentConfig::show_laws_and_customs_panel),
          field("mispalelim_he", &ContentConfig::mispalelim_he),
          field("bottom_status_he", &ContentConfig::bottom_status_he),
      }};
  return desc;
}

// The second argument is the stem of the reader names, in the way app_config gives
// app_config_field_index.
HALVORO_DEFINE_RECORD_READERS(UiConfig, ui_config)
HALVORO_DEFINE_RECORD_READERS(FontConfig, font_config)
HALVORO_DEFINE_RECORD_READERS(ExternalDisplayConfig, external_display_config)
HALVORO_DEFINE_RECORD_READERS(ContentConfig, content_config)

}  // namespace halvoro::config
