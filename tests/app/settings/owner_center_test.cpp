// The Owner Center around its pages: the issue count and SAVED/UNSAVED follow every edit, SAVE &
// APPLY saves and hands the draft over or reports why not, RESET CHANGES and CLOSE WITHOUT SAVING,
// and the page switch.
#include <gtest/gtest.h>

#include <fstream>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/owner_center.h"
#include "src/config/readers/document_readers.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using halvoro::testing::TempDir;

config::AppConfig board() {
  auto c = config::AppConfig::defaults();
  c.onboarding_completed = true;
  return c;
}

// The Owner Center of a fresh editor drawn by the settings window driver.
struct OwnerCenter : halvoro::testing::TestingValues {
  explicit OwnerCenter(std::string path, config::AppConfig config = board())
      : applied(config), editor(editor_draft_from_config(config, std::move(path))) {
    toggle_settings_window(editor, applied);
    h.set_draw([this] {
      if (!editor.settings_open) return;
      settings_window(h.ctx, editor, testing_state(), std::nullopt, pending_apply);
    });
    h.frame();
  }
  // The page bar's mark: "SAVED", "UNSAVED" or "N issue(s)".
  std::string mark() const {
    for (const auto& w : h.registry().widgets())
      if (w.path.starts_with("page_bar/") && w.kind == kit::WidgetKind::label) return w.label;
    return "";
  }

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h;
};

TEST(OwnerCenterDirtyFlag, EditShowsUnsavedUndoShowsSavedAndBlankZoneIsNoZone) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  // The default schedule has lists of several times, which the two TOML layouts write differently.
  ASSERT_GE(oc.editor.draft.services.shacharis.size(), 2u);
  EXPECT_EQ(oc.mark(), "SAVED");
  const std::string ticker = oc.editor.draft.ticker_text;
  oc.editor.draft.ticker_text = ticker + " more";
  oc.h.frame();
  EXPECT_EQ(oc.mark(), "UNSAVED");
  oc.editor.draft.ticker_text = ticker;
  oc.h.frame();
  EXPECT_EQ(oc.mark(), "SAVED");

  oc.editor.timezone_text = "   ";
  oc.h.frame();
  EXPECT_EQ(candidate_config(oc.editor).timezone, std::nullopt);
  EXPECT_TRUE(check_draft(oc.editor).issues.empty());
  EXPECT_EQ(oc.mark(), "SAVED");
  oc.editor.timezone_text = " America/New_York ";
  EXPECT_EQ(candidate_config(oc.editor).timezone, std::optional<std::string>("America/New_York"));
}

TEST(OwnerCenterSave, WithOneIssueTheCountAndFixLineShowAndNothingIsWritten) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  OwnerCenter oc(path.string());
  oc.editor.timezone_text = "Not/A_Zone";
  oc.editor.draft.ticker_text += " edited";  // unsaved too, yet the count takes its place
  oc.h.frame();
  EXPECT_EQ(oc.mark(), "1 issue(s)");
  EXPECT_TRUE(oc.h.has_label("Fix 1 highlighted configuration issue(s) before saving."));
  EXPECT_FALSE(oc.h.has_label("UNSAVED"));
  ASSERT_NE(oc.h.find("SAVE & APPLY"), nullptr);
  EXPECT_FALSE(oc.h.find("SAVE & APPLY")->enabled);
  oc.h.click("SAVE & APPLY");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(oc.pending_apply);
  EXPECT_TRUE(oc.editor.settings_open);

  // Called anyway, the save lists the messages and stops.
  std::optional<config::AppConfig> pending;
  save_and_apply(oc.editor, pending);
  EXPECT_FALSE(pending);
  ASSERT_TRUE(oc.editor.status_message);
  EXPECT_NE(oc.editor.status_message->find("Not/A_Zone"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OwnerCenterSave, ASuccessfulSaveReadsBackEqualHandsTheDraftOverAndCloses) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  OwnerCenter oc(path.string());
  oc.editor.draft.ticker_text = "Kiddush after davening";
  oc.editor.timezone_text = "  America/Chicago ";
  oc.editor.status_message = "an earlier failure";
  oc.h.frame();
  oc.h.click("SAVE & APPLY");
  ASSERT_TRUE(oc.pending_apply);
  EXPECT_FALSE(oc.editor.settings_open);
  EXPECT_FALSE(oc.editor.status_message);
  EXPECT_EQ(oc.editor.draft.timezone, std::optional<std::string>("America/Chicago"));
  EXPECT_EQ(*oc.pending_apply, oc.editor.draft);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = config::parse_app_config(std::string_view(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, oc.editor.draft);
  oc.h.frame();
  EXPECT_EQ(oc.h.find("SAVE & APPLY"), nullptr);  // the window is gone
}

TEST(OwnerCenterSave, AFailedSaveShowsWhyAndKeepsTheDraftAndTheWindow) {
  TempDir tmp;
  { std::ofstream(tmp / "plain_file") << "x"; }
  OwnerCenter oc((tmp / "plain_file" / "config.toml").string());
  oc.editor.draft.ticker_text = "kept";
  oc.h.frame();
  oc.h.click("SAVE & APPLY");
  EXPECT_FALSE(oc.pending_apply);
  EXPECT_TRUE(oc.editor.settings_open);
  EXPECT_EQ(oc.editor.draft.ticker_text, "kept");
  ASSERT_TRUE(oc.editor.status_message);
  EXPECT_TRUE(oc.editor.status_message->starts_with("Failed to save: ")) << *oc.editor.status_message;
  oc.h.frame();
  EXPECT_TRUE(oc.h.has_label(*oc.editor.status_message));
}

TEST(OwnerCenterActions, ResetRestoresDraftAndZoneTextAndKeepsThePage) {
  TempDir tmp;
  auto config = board();
  config.timezone = "America/New_York";
  OwnerCenter oc((tmp / "config.toml").string(), config);
  oc.editor.page = 3;
  oc.editor.draft.ticker_text = "changed";
  oc.editor.draft.classes.items.clear();
  oc.editor.timezone_text = "Europe/London";
  oc.editor.status_message = "old";
  oc.h.frame();
  oc.h.click("RESET CHANGES");
  oc.h.frame();  // the page is drawn again over the restored draft
  EXPECT_EQ(oc.editor.timezone_text, "America/New_York");
  EXPECT_EQ(oc.editor.page, 3);
  EXPECT_FALSE(oc.editor.status_message);
  // Page 3 keeps exactly two names; the rest of the draft is the applied configuration again.
  auto expected = config;
  expected.content.mispalelim_he.resize(2);
  EXPECT_EQ(oc.editor.draft, expected);

  // An unreadable baseline is ignored.
  oc.editor.baseline_toml = "not = [toml";
  oc.editor.draft.ticker_text = "after";
  reset_changes(oc.editor);
  EXPECT_EQ(oc.editor.draft.ticker_text, "after");
}

TEST(OwnerCenterActions, CloseWithoutSavingKeepsTheDraftUntilTheNextOpening) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  OwnerCenter oc(path.string());
  oc.editor.draft.ticker_text = "abandoned";
  oc.editor.status_message = "old";
  oc.h.frame();
  oc.h.click("CLOSE WITHOUT SAVING");
  EXPECT_FALSE(oc.editor.settings_open);
  EXPECT_FALSE(oc.editor.status_message);
  EXPECT_FALSE(oc.pending_apply);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(oc.editor.draft.ticker_text, "abandoned");
  toggle_settings_window(oc.editor, oc.applied);
  EXPECT_EQ(oc.editor.draft, oc.applied);
  EXPECT_EQ(oc.editor.page, 0);
}

TEST(OwnerCenterPages, PageBarSwitchesInTheSameFrameAndClearsTheStatusLine) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  EXPECT_TRUE(oc.h.has_label("WHAT WOULD YOU LIKE TO UPDATE?"));
  oc.editor.status_message = "old";
  oc.h.frame();
  oc.h.click("page_bar/Advanced");
  EXPECT_EQ(oc.editor.page, 8);
  EXPECT_FALSE(oc.editor.status_message);
  EXPECT_NE(oc.h.find("Backup & transfer"), nullptr);
  EXPECT_FALSE(oc.h.has_label("WHAT WOULD YOU LIKE TO UPDATE?"));
  oc.h.click("page_bar/Shiurim");
  EXPECT_TRUE(oc.h.has_label("SHIURIM"));
}

TEST(OwnerCenterPages, PageAreaHeightRuleOfTheAdvancedPage) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  const float save_bar_home = oc.h.find("SAVE & APPLY")->rect.y0;
  oc.h.click("page_bar/Advanced");
  // Ten points more for the page area: the save bar moves down by as much.
  EXPECT_NEAR(oc.h.find("SAVE & APPLY")->rect.y0 - save_bar_home, 10.0f, 0.5f);
}

}  // namespace
}  // namespace halvoro::app::settings
