// The Advanced page: every setting of the draft in fifteen collapsing sections, in a fixed order.
// Whether a section is open is remembered per title for the life of the process; a closed
// section's body is not drawn, so its fields change nothing (no clamping either).
#include <algorithm>
#include <array>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

using namespace kit::palette;

struct AdvancedSection {
  const char* title;
  bool open_at_first;
  void (*body)(OwnerCenterEnv&);
};

constexpr std::array<AdvancedSection, 15> SECTIONS{{
    {"Backup & transfer", true, backup_transfer_section},
    {"Testing (not saved)", false, testing_section},
    {"Location", true, location_settings_section},
    {"Zmanim", false, zmanim_offsets_section},
    {"Tefillos (Times)", true, fixed_service_times_section},
    {"Classes", false, classes_section},
    {"UI", false, ui_settings_section},
    {"Alerts", false, alerts_section},
    {"Experimental", false, experimental_section},
    {"Content (Panels)", false, content_panels_section},
    {"Overrides", false, overrides_section},
    {"Datasets (Offline Content)", false, datasets_section},
    {"Weather (NWS)", false, weather_settings_section},
    {"Branding", false, branding_section},
    {"Other", false, other_settings_section},
}};

}  // namespace

void advanced_settings_page(OwnerCenterEnv& env) {
  kit::IdScope scope("advanced");
  for (std::size_t i = 0; i < SECTIONS.size(); ++i) {
    const auto& section = SECTIONS[i];
    if (kit::collapsing_section(section.title, section.open_at_first)) {
      kit::IdScope body(section.title);
      // The body on a card body: off-white and gold texts do not read on the window's taupe.
      const float w = kit::available_width();
      kit::frame({.fill = DARK_BROWN, .border = RULE_GREY, .inner = kit::Margin::all(11), .outer = kit::Margin{0, 0, 2, 4}},
                 [&] {
                   kit::min_width(std::max(w - 24, 100.0f));
                   section.body(env);
                 });
    }
    if (i == 0) kit::vertical_space(8);
  }
}

}  // namespace halvoro::app::settings
