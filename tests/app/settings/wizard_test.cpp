// The first-run wizard: the buttons of each step, the way through the steps, the review, and
// FINISH & START DISPLAY saving or reporting why it could not, and SET UP LATER.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/wizard.h"
#include "src/config/readers/document_readers.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using halvoro::testing::TempDir;

// A first start: the wizard open over a fresh editor, drawn by the settings window driver.
struct Wizard : halvoro::testing::TestingValues {
  // Starts from default settings, for which the editor opens in wizard mode, and draws at once so
  // that a test can query widgets straight away. The draw callback captures this, so a fixture
  // must stay where it was built.
  explicit Wizard(std::string path) : editor(editor_draft_from_config(config::AppConfig::defaults(), std::move(path))) {
    h.set_draw([this] {
      // Finishing or leaving the wizard clears settings_open, and from then on the frames draw no
      // settings window.
      if (editor.settings_open)
        settings_window(h.ctx, editor, testing_state(), std::nullopt, pending_apply);
    });
    show();
  }
  // The step area follows its content's height one frame late: two frames settle the layout.
  void show() { h.frames(2); }
  // Collects button labels in registry order, which is what lets a test compare rows by position.
  // The path filter keeps out buttons from outside the wizard. The registry reflects drawn frames,
  // so call show() after changing the editor.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const auto& w : h.registry().widgets())
      if (w.kind == kit::WidgetKind::button && w.path.find("wizard/") != std::string::npos) out.push_back(w.label);
    return out;
  }
  std::vector<std::string> chips() const {
    std::vector<std::string> out;
    for (const auto& w : h.registry().widgets())
      if (w.path.find("/chip/") != std::string::npos) out.push_back(w.label);
    return out;
  }

  // Declared before the harness and so destroyed after it: the draw callback held by the harness
  // refers to the editor and to pending_apply.
  EditorState editor;
  // Stays empty until FINISH has saved; a value here is the configuration handed over to be
  // applied.
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h{ImVec2(1280, 1000)};
};

TEST(Wizard, ButtonsOfEachStepAndTheWayThrough) {
  TempDir tmp;
  Wizard w((tmp / "config.toml").string());
  ASSERT_TRUE(w.editor.wizard_mode && w.editor.settings_open);
  // Indexed by wizard_step, so the row order is the step order.
  const std::vector<std::vector<std::string>> expected = {
      {"BEGIN SETUP", "SET UP LATER"},
      {"BACK", "NEXT", "SET UP LATER"},
      {"BACK", "NEXT", "SET UP LATER"},
      {"BACK", "NEXT", "SET UP LATER"},
      {"BACK", "FINISH & START DISPLAY", "SET UP LATER"},
  };
  const std::vector<std::string> chip_texts = {"1  Welcome", "2  Location", "3  Appearance", "4  Tefillos", "5  Finish"};
  for (std::size_t step = 0; step < expected.size(); ++step) {
    EXPECT_EQ(w.editor.wizard_step, step);
    auto buttons = w.buttons();
    // Only the navigation row's buttons, in order; the step's own content may have more before.
    std::vector<std::string> nav(buttons.end() - std::min(buttons.size(), expected[step].size()), buttons.end());
    EXPECT_EQ(nav, expected[step]) << "step " << step;
    EXPECT_EQ(w.chips(), chip_texts);
    const auto* chip = w.h.find(chip_texts[step]);
    ASSERT_NE(chip, nullptr);
    // A leftover message is planted at each step to show that moving on clears it.
    w.editor.status_message = "old";
    w.show();  // the status line moves the navigation bar down
    // The last step has no NEXT, so the loop ends on step 4 with "old" still set; the BACK click
    // further down has to clear that one.
    if (step + 1 < expected.size()) {
      ASSERT_TRUE(w.h.click(step == 0 ? "BEGIN SETUP" : "NEXT")) << step;
      w.show();
      EXPECT_FALSE(w.editor.status_message);
    }
  }
  EXPECT_TRUE(w.h.has_label("REVIEW YOUR BOARD"));
  EXPECT_TRUE(w.h.has_label("READY TO START"));
  EXPECT_TRUE(w.h.has_label("Diaspora"));
  EXPECT_TRUE(w.h.has_label("Heritage"));
  EXPECT_TRUE(w.h.find("FINISH & START DISPLAY")->enabled);
  w.h.click("BACK");
  w.show();
  EXPECT_EQ(w.editor.wizard_step, 3);
  EXPECT_FALSE(w.editor.status_message);
}

TEST(Wizard, AnInvalidDraftListsItsIssuesAndCannotFinish) {
  TempDir tmp;
  Wizard w((tmp / "config.toml").string());
  // Jumps straight to the review; the state must be set before show() so that the drawn widgets
  // match it.
  w.editor.wizard_step = 4;
  // 123 is beyond 90 and 500 is beyond 180, which gives the two listed issues.
  w.editor.draft.location.latitude = 123;
  w.editor.draft.location.longitude = 500;
  w.show();
  EXPECT_TRUE(w.h.has_label("Please correct 2 item(s) before finishing:"));
  EXPECT_TRUE(w.h.has_label("• Latitude must be between -90 and 90."));
  EXPECT_TRUE(w.h.has_label("• Longitude must be between -180 and 180."));
  EXPECT_FALSE(w.h.find("FINISH & START DISPLAY")->enabled);
  // The click on the disabled button must have no effect, neither a handover nor a file.
  w.h.click("FINISH & START DISPLAY");
  EXPECT_FALSE(w.pending_apply);
  EXPECT_FALSE(std::filesystem::exists(tmp / "config.toml"));
}

TEST(Wizard, FinishSavesWithOnboardingCompletedAndHandsTheDraftOver) {
  TempDir tmp;
  const auto path = tmp / "config.toml";
  Wizard w(path.string());
  w.editor.wizard_step = 4;
  // A timezone text of spaces only must end up as no timezone, not as a name made of blanks.
  w.editor.timezone_text = "  ";
  w.editor.draft.location.name = "Crown Heights";
  w.show();
  ASSERT_TRUE(w.h.click("FINISH & START DISPLAY"));
  ASSERT_TRUE(w.pending_apply);
  EXPECT_TRUE(w.pending_apply->onboarding_completed);
  EXPECT_EQ(w.pending_apply->timezone, std::nullopt);
  EXPECT_FALSE(w.editor.settings_open);
  EXPECT_FALSE(w.editor.wizard_mode);
  EXPECT_FALSE(w.editor.status_message);
  // After a save the baseline is the draft as saved, with the onboarding flag included.
  EXPECT_EQ(w.editor.baseline_toml, baseline_toml_of(w.editor.draft));
  // Reads the file back through the parser, so the check covers what reached the disk and not just
  // the state in memory.
  auto saved = config::parse_app_config(std::string_view(halvoro::testing::read_file(path)));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->onboarding_completed);
  EXPECT_EQ(saved->location.name, "Crown Heights");
}

TEST(Wizard, AFailedSaveStaysOnTheReviewAndSetUpLaterSavesNothing) {
  TempDir tmp;
  const auto blocker = tmp.write("file", "x");
  Wizard w((blocker / "config.toml").string());  // a parent that is a regular file
  w.editor.wizard_step = 4;
  w.show();
  w.h.click("FINISH & START DISPLAY");
  EXPECT_FALSE(w.pending_apply);
  ASSERT_TRUE(w.editor.status_message);
  EXPECT_TRUE(w.editor.status_message->starts_with("Failed to save setup: ")) << *w.editor.status_message;
  EXPECT_TRUE(w.editor.settings_open);
  EXPECT_EQ(w.editor.wizard_step, 4);
  // The flag is set on the draft before the write and stays set when the write fails, so it does
  // not tell whether setup was saved; pending_apply does.
  EXPECT_TRUE(w.editor.draft.onboarding_completed);
  // The message was set by the click, so new frames are needed before its label can be found.
  w.show();
  EXPECT_TRUE(w.h.has_label(*w.editor.status_message));

  w.h.click("SET UP LATER");
  EXPECT_FALSE(w.editor.settings_open);
  EXPECT_FALSE(w.editor.wizard_mode);
  EXPECT_FALSE(w.editor.status_message);
  EXPECT_FALSE(w.pending_apply);
  EXPECT_EQ(halvoro::testing::read_file(blocker), "x");
}

}  // namespace
}  // namespace halvoro::app::settings
