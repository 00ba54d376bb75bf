// The Advanced page: fifteen sections in order, Backup & transfer, Location and Tefillos (Times)
// open at first, and each section's state kept when the page or the window is left.
#include <gtest/gtest.h>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/config/app_config.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;

// Compared as a whole vector, so a section that is renamed, missing, added or moved makes the
// order test fail.
const std::vector<std::string> TITLES = {
    "Backup & transfer", "Testing (not saved)", "Location", "Zmanim", "Tefillos (Times)",
    "Classes", "UI", "Alerts", "Experimental", "Content (Panels)",
    "Overrides", "Datasets (Offline Content)", "Weather (NWS)", "Branding", "Other"};

// Draws the real settings window on the Advanced page with a draft made from the defaults. Clicks
// go through h, and the two list methods read back the widgets recorded while drawing.
struct Advanced : halvoro::testing::TestingValues {
  Advanced() {
    auto config = config::AppConfig::defaults();
    config.onboarding_completed = true;
    editor = editor_draft_from_config(config, "/nonexistent/config.toml");
    applied = config;
    toggle_settings_window(editor, applied);
    editor.page = static_cast<std::uint8_t>(OwnerPage::advanced);
    // The callback holds this, so the fixture must stay where it was built. A copy or move would
    // leave the callback drawing from the old object.
    h.set_draw([this] {
      if (editor.settings_open)
        settings_window(h.ctx, editor, testing_state(), std::nullopt, pending);
    });
    h.frame();
  }
  // Returns the labels in the order the registry holds the widgets, which lets the tests check
  // order and state together.
  std::vector<std::string> open_sections() const {
    std::vector<std::string> out;
    for (const auto& w : h.registry().widgets())
      if (w.kind == kit::WidgetKind::collapsing && w.value == "open") out.push_back(w.label);
    return out;
  }
  std::vector<std::string> sections() const {
    std::vector<std::string> out;
    for (const auto& w : h.registry().widgets())
      if (w.kind == kit::WidgetKind::collapsing) out.push_back(w.label);
    return out;
  }

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending;
  SettingsHarness h{ImVec2(1280, 1000)};
};

TEST(AdvancedPage, FifteenSectionsInOrderAndTheFirstOpenSet) {
  Advanced a;
  EXPECT_EQ(a.sections(), TITLES);
  EXPECT_EQ(a.open_sections(), (std::vector<std::string>{"Backup & transfer", "Location", "Tefillos (Times)"}));
  // No page heading on this page.
  for (const auto& w : a.h.registry().widgets()) EXPECT_FALSE(w.path.starts_with("page_area/home")) << w.path;
}

TEST(AdvancedPage, ASectionKeepsItsStateAcrossPagesAndWindowOpenings) {
  Advanced a;
  // Location starts open and Zmanim closed, so one click on each swaps them in the open set.
  a.h.click("advanced/Location");
  a.h.click("advanced/Zmanim");
  EXPECT_EQ(a.open_sections(), (std::vector<std::string>{"Backup & transfer", "Zmanim", "Tefillos (Times)"}));
  a.h.click("page_bar/Home");
  // Home draws no collapsing sections, so the state checked after the return cannot come from
  // widgets left in the registry.
  EXPECT_EQ(a.sections(), std::vector<std::string>{});
  a.h.click("page_bar/Advanced");
  EXPECT_EQ(a.open_sections(), (std::vector<std::string>{"Backup & transfer", "Zmanim", "Tefillos (Times)"}));
  // Closing and reopening the whole window keeps them too.
  toggle_settings_window(a.editor, a.applied);
  // This frame runs with the window closed. Without it the two toggles would cancel out before any
  // drawing saw the change.
  a.h.frame();
  toggle_settings_window(a.editor, a.applied);
  // Selects the page again, so the check does not depend on where a reopened window starts.
  a.editor.page = static_cast<std::uint8_t>(OwnerPage::advanced);
  a.h.frame();
  EXPECT_EQ(a.open_sections(), (std::vector<std::string>{"Backup & transfer", "Zmanim", "Tefillos (Times)"}));
}

}  // namespace
}  // namespace halvoro::app::settings
