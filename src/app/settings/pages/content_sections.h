#pragma once
// The Advanced page's content sections: "Content (Panels)" (every manual panel text, the two
// mispalelim columns, the extra bottom note and the optional panels' switches), "Overrides" (the
// per-day override files) and "Datasets (Offline Content)" (the Hayom Yom dataset and the saved day
// pages). They test nothing themselves: the validation asks for a folder for each switched-on
// setting, and the Owner Center keeps saving disabled until one is given.

#include <array>
#include <string>
#include <string_view>

#include "src/config/app_config.h"

namespace halvoro::app::settings {

// One text of "Content (Panels)" below the two columns, with the switch shown above its label.
struct ContentPanelText {
  std::string_view id;
  std::string_view switch_label;  // empty: no switch
  bool config::ContentConfig::*shown;
  std::string_view label;
  std::string config::ContentConfig::*text;
  int rows;
};

inline constexpr std::array<ContentPanelText, 6> CONTENT_PANEL_TEXTS = {{
    {"shiurei_limud_he", "", nullptr, "Shiurei Limud (Hebrew):", &config::ContentConfig::shiurei_limud_he, 6},
    {"jewish_history_he", "Show Jewish History (left panel)", &config::ContentConfig::show_jewish_history_panel,
     "Jewish History (Hebrew):", &config::ContentConfig::jewish_history_he, 5},
    {"daily_thought_he", "Show Daily Thought panel", &config::ContentConfig::show_daily_thought_panel, "Daily Thought (Hebrew):",
     &config::ContentConfig::daily_thought_he, 5},
    {"laws_and_customs_he", "Show Laws and Customs panel", &config::ContentConfig::show_laws_and_customs_panel,
     "Laws and Customs (Hebrew):", &config::ContentConfig::laws_and_customs_he, 5},
    {"hayom_yom_he", "", nullptr, "Hayom Yom (Hebrew):", &config::ContentConfig::hayom_yom_he, 5},
    {"hayom_yom_en", "", nullptr, "Hayom Yom (English):", &config::ContentConfig::hayom_yom_en, 5},
}};

}  // namespace halvoro::app::settings
