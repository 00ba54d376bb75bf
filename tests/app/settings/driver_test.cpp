// The settings window driver: a job result taken into the draft reaches a text field the owner is
// editing, and the window shown follows the wizard switch.
#include <gtest/gtest.h>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/kit/kit.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;

struct Driver : halvoro::testing::TestingValues {
  Driver() {
    auto config = config::AppConfig::defaults();
    config.onboarding_completed = true;
    editor = editor_draft_from_config(config, "/nonexistent/config.toml");
    toggle_settings_window(editor, config);
    h.set_draw([this] {
      if (!editor.settings_open) return;
      settings_window(h.ctx, editor, testing_state(), std::nullopt, pending);
      // A field bound to the draft, as the location pages draw them.
      ImGui::SetNextWindowPos(ImVec2(1000, 0));
      ImGui::SetNextWindowSize(ImVec2(250, 200));
      ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoTitleBar);
      kit::text_field("zip", editor.draft.location.zip_code);
      kit::text_field("name", editor.draft.location.name);
      ImGui::End();
    });
    h.frame();
  }
  EditorState editor;
  std::optional<config::AppConfig> pending;
  SettingsHarness h;
};

TEST(SettingsDriver, AResultTakesEffectInTheFieldBeingEdited) {
  Driver d;
  auto [tx, rx] = one_shot<std::expected<ZipLookupResult, std::string>>();
  d.editor.zip_rx.emplace(std::move(rx));
  d.editor.zip_busy = true;
  d.h.click("zip");
  d.h.type("1");
  d.h.frame();
  ASSERT_EQ(d.editor.draft.location.zip_code, "1");
  tx.send(ZipLookupResult{"11213", "Brooklyn, NY", 40.67, -73.94});
  d.h.frame();
  d.h.type("4");  // a key after the result no longer writes the field's old copy back
  d.h.frame();
  EXPECT_EQ(d.editor.draft.location.zip_code, "11213");
  EXPECT_EQ(d.editor.draft.location.name, "Brooklyn, NY");
  EXPECT_EQ(d.h.find("zip")->value, "11213");
  EXPECT_EQ(d.editor.zip_status, std::optional<std::string>("Updated location from ZIP 11213"));
  EXPECT_FALSE(d.editor.zip_busy);
}

TEST(SettingsDriver, RunningJobsAskForAnEarlyRepaintAndTheWizardReplacesTheOwnerCenter) {
  Driver d;
  auto [tx, rx] = one_shot<std::expected<PairingResult, std::string>>();
  d.editor.pairing_rx.emplace(std::move(rx));
  d.h.frame();
  EXPECT_NE(std::find(d.h.ctx.repaint_requests.begin(), d.h.ctx.repaint_requests.end(), 0.1),
            d.h.ctx.repaint_requests.end());
  EXPECT_NE(d.h.find("SAVE & APPLY"), nullptr);
  EXPECT_EQ(d.h.find("SAVE & APPLY")->window, "Owner Center");
  d.editor.wizard_mode = true;
  d.h.frame();
  EXPECT_EQ(d.h.find("SAVE & APPLY"), nullptr);
  ASSERT_NE(d.h.find("OWNER CENTER"), nullptr);  // the wizard shows the same header
  EXPECT_EQ(d.h.find("OWNER CENTER")->window, "Welcome to Halvoro");
}

}  // namespace
}  // namespace halvoro::app::settings
