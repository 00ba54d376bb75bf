// The Advanced page: every setting of the draft in fifteen collapsing sections, in a fixed order.
// Whether a section is open is remembered per title for the life of the process; a closed
// section's body is not drawn, so its fields change nothing (no clamping either).
#include <array>
#include <string_view>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

struct AdvancedSection {
  const char* title;
  bool open_at_first;
  void (*body)(OwnerCenterEnv&);
  // Starts of the id paths of its fields that configuration issues name: it opens while one is marked.
  std::array<std::string_view, 4> fields = {};
};

constexpr std::array<AdvancedSection, 15> SECTIONS{{
    {"Backup & transfer", true, backup_transfer_section},
    {"Testing (not saved)", false, testing_section},
    {"Location", true, location_settings_section, {"latitude", "longitude", "elevation", "timezone"}},
    {"Zmanim", false, zmanim_offsets_section, {"alos", "tefillin", "tzeis", "motzaei_shabbat"}},
    {"Tefillos (Times)", true, fixed_service_times_section, {"svc_"}},
    {"Classes", false, classes_section, {"class/"}},
    {"UI", false, ui_settings_section, {"scroll_speed"}},
    {"Alerts", false, alerts_section, {"lead_seconds", "flash_hz", "sound_seconds"}},
    {"Experimental", false, experimental_section, {"web_embed_url"}},
    {"Content (Panels)", false, content_panels_section},
    {"Overrides", false, overrides_section, {"overrides_dir"}},
    {"Datasets (Offline Content)", false, datasets_section, {"hayom_yom_dir", "day_raw_dir"}},
    {"Weather (NWS)", false, weather_settings_section, {"user_agent", "refresh_minutes", "max_periods"}},
    {"Branding", false, branding_section},
    {"Other", false, other_settings_section},
}};

}  // namespace

void advanced_settings_page(OwnerCenterEnv& env) {
  kit::IdScope scope("advanced");
  for (std::size_t i = 0; i < SECTIONS.size(); ++i) {
    const auto& section = SECTIONS[i];
    if (kit::collapsing_section(section.title, section.open_at_first, kit::any_marked(section.fields))) {
      kit::IdScope body(section.title);
      kit::section_body([&] { section.body(env); });
    }
    if (i == 0) kit::vertical_space(8);
  }
}

}  // namespace halvoro::app::settings
