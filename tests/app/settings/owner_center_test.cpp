// The Owner Center around its pages: the issue count and SAVED/UNSAVED follow every edit, SAVE &
// APPLY saves and hands the draft over or reports why not, RESET CHANGES and CLOSE WITHOUT SAVING,
// and the page switch.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/owner_center.h"
#include "src/config/readers/document_readers.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using halvoro::testing::TempDir;

// The Owner Center of a fresh editor drawn by the settings window driver.
struct OwnerCenter : halvoro::testing::TestingValues {
  // The draw callback captures this, so the object must stay where it was built. h is the last
  // member and so the first destroyed, while the editor, applied and pending_apply the callback
  // uses still exist.
  explicit OwnerCenter(std::string path, config::AppConfig config = halvoro::testing::onboarded_config(), ImVec2 screen = ImVec2(1280, 720))
      : applied(config), editor(editor_draft_from_config(config, std::move(path))), h(screen) {
    // Opened before the first frame, because the callback draws nothing while settings_open is
    // false.
    toggle_settings_window(editor, applied);
    h.set_draw([this] {
      // Escape as the board's frame hands it to the settings window.
      if (escape && editor.settings_open) settings_escape(editor);
      // Cleared even when the window is closed, so one press reaches settings_escape at most once
      // and cannot leak into a later opening.
      escape = false;
      if (!editor.settings_open) return;
      settings_window(h.ctx, editor, testing_state(), std::nullopt, pending_apply);
    });
    // With one frame drawn here, a test can look up widgets and the ImGui window right after
    // construction.
    h.frame();
  }
  // The flag is set before the key goes in, so the next frame drawn passes Escape on. The frame at
  // the end draws what the press changed.
  void press_escape() {
    escape = true;
    h.press_key(ImGuiKey_Escape);
    h.frame();
  }
  // Null until a window of that name has been drawn once. ImGui keeps the record after the window
  // closes, so a result here does not prove that the Owner Center is open.
  ImGuiWindow* window() const { return ImGui::FindWindowByName("Owner Center"); }
  // ImGui builds a child window's name from its parent's name and an id, so the child is found by
  // a part of its name. The Owner Center must have been drawn before, since window() is
  // dereferenced unchecked.
  ImGuiWindow* page_area() const {
    for (ImGuiWindow* child : window()->DC.ChildWindows)
      if (std::string_view(child->Name).find("page_area") != std::string_view::npos) return child;
    return nullptr;
  }
  bool escape = false;
  // The page bar's mark: "SAVED", "UNSAVED" or "N issue(s)".
  std::string mark() const {
    // The first label under page_bar/ is taken. The issue lines share that prefix, so this relies
    // on the mark being recorded ahead of them. A closed window records no page bar and gives "".
    for (const auto& w : h.registry().widgets())
      if (w.path.starts_with("page_bar/") && w.kind == kit::WidgetKind::label) return w.label;
    return "";
  }

  // The configuration in force: opening the window takes the draft from it, and edits leave it
  // alone.
  config::AppConfig applied;
  EditorState editor;
  // Empty until a save succeeds, so the tests read it as the sign that a draft was handed over.
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h;
};

// Touching the edge counts as inside: on an 800 wide screen x1 may be exactly 800.
bool inside(const kit::WidgetRect& r, ImVec2 screen) {
  return r.x0 >= 0 && r.y0 >= 0 && r.x1 <= screen.x && r.y1 <= screen.y;
}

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
  // Putting the old text back is enough for SAVED, so the mark follows a comparison of contents
  // and not a flag set by the first edit.
  oc.editor.draft.ticker_text = ticker;
  oc.h.frame();
  EXPECT_EQ(oc.mark(), "SAVED");

  oc.editor.timezone_text = "   ";
  oc.h.frame();
  // The three blanks are trimmed to nothing, which means no zone. The applied configuration has
  // none either, so there is neither an issue nor an unsaved change.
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
  // The button is disabled, so the click must have no effect: no file, no hand-over, and the
  // window stays open.
  oc.h.click("SAVE & APPLY");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(oc.pending_apply);
  EXPECT_TRUE(oc.editor.settings_open);

  // Called anyway, the save lists the messages and stops.
  std::optional<config::AppConfig> pending;
  // save_and_apply checks the draft itself and does not rely on the button being disabled, so a
  // direct call is refused too.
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
  // The zone is edited as text beside the draft. The save trims it and stores it in
  // draft.timezone, which is why the draft is compared with the hand-over only after the click.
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
  // The file goes through the application's own parser, so the test holds whichever TOML layout
  // the writer picks.
  auto read = config::parse_app_config(std::string_view(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, oc.editor.draft);
  oc.h.frame();
  EXPECT_EQ(oc.h.find("SAVE & APPLY"), nullptr);  // the window is gone
}

TEST(OwnerCenterSave, AFailedSaveShowsWhyAndKeepsTheDraftAndTheWindow) {
  TempDir tmp;
  { std::ofstream(tmp / "plain_file") << "x"; }
  // The parent of config.toml is a regular file here, so the path cannot be created whatever
  // rights the test runs with.
  OwnerCenter oc((tmp / "plain_file" / "config.toml").string());
  oc.editor.draft.ticker_text = "kept";
  oc.h.frame();
  oc.h.click("SAVE & APPLY");
  EXPECT_FALSE(oc.pending_apply);
  EXPECT_TRUE(oc.editor.settings_open);
  EXPECT_EQ(oc.editor.draft.ticker_text, "kept");
  ASSERT_TRUE(oc.editor.status_message);
  EXPECT_TRUE(oc.editor.status_message->starts_with("Failed to save: ")) << *oc.editor.status_message;
  // The message is set while the click is handled; one more frame makes sure it is drawn.
  oc.h.frame();
  EXPECT_TRUE(oc.h.has_label(*oc.editor.status_message));
}

TEST(OwnerCenterActions, ResetRestoresDraftAndZoneTextAndKeepsThePage) {
  TempDir tmp;
  auto config = halvoro::testing::onboarded_config();
  // A zone is set so that the reset has to bring back the zone's text as well as the draft. With
  // no zone, an empty text could not show the difference.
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
  // Drawing page 3 changes nothing: the draft is the applied configuration again.
  EXPECT_EQ(oc.editor.draft, config);
  EXPECT_EQ(oc.mark(), "SAVED");

  // An unreadable baseline is ignored.
  oc.editor.baseline_toml = "not = [toml";
  // The array is never closed, so this is not valid TOML. The reset then leaves the edits as they
  // are and does not fall back to default values.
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
  // The window is closed at this point, so the toggle opens it, and opening is what replaces the
  // abandoned draft and returns to page 0.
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
  // Pages are numbered in the order of the bar: Home is 0, Tefillos 1, Shiurim 2, Weekly content
  // 3, Donations 4, Appearance 5, Location 6, Remote 7 and Advanced 8.
  EXPECT_EQ(oc.editor.page, 8);
  EXPECT_FALSE(oc.editor.status_message);
  // No frame is asked for after the click, so the click's own frames must already show the new
  // page and have dropped the old one.
  EXPECT_NE(oc.h.find("Backup & transfer"), nullptr);
  EXPECT_FALSE(oc.h.has_label("WHAT WOULD YOU LIKE TO UPDATE?"));
  oc.h.click("page_bar/Shiurim");
  EXPECT_TRUE(oc.h.has_label("SHIURIM"));
}

TEST(OwnerCenterPages, PageAreaHeightRuleOfTheAdvancedPage) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  // Measured on Home, the page the window opens on, and compared below with the same button on
  // Advanced.
  const float save_bar_home = oc.h.find("SAVE & APPLY")->rect.y0;
  oc.h.click("page_bar/Advanced");
  // Ten points more for the page area: the save bar moves down by as much.
  EXPECT_NEAR(oc.h.find("SAVE & APPLY")->rect.y0 - save_bar_home, 10.0f, 0.5f);
}

TEST(OwnerCenterTouch, ADragInAPageScrollsItAndNeverMovesTheWindow) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  oc.h.click("page_bar/Tefillos");
  const ImVec2 pos = oc.window()->Pos;
  const auto* heading = oc.h.find("TEFILLAH SCHEDULE");
  ASSERT_NE(heading, nullptr);
  const float heading_y = heading->rect.y0;
  // The drag starts 80 points below the middle of the heading, in the page body. Moving up by 100
  // should scroll by 100 and lift the heading as far; the tolerance of 2 allows for small losses.
  const ImVec2 from(heading->rect.x0 + 10, heading->rect.center_y() + 80);
  oc.h.drag(from, ImVec2(from.x, from.y - 100), 5);
  oc.h.frame();
  EXPECT_NEAR(oc.page_area()->Scroll.y, 100, 2);
  EXPECT_NEAR(oc.h.find("TEFILLAH SCHEDULE")->rect.y0, heading_y - 100, 2);
  // Compared exactly, since the window must not shift even by a fraction. ImGui by default moves a
  // window when its empty background is dragged.
  EXPECT_EQ(oc.window()->Pos.x, pos.x);
  EXPECT_EQ(oc.window()->Pos.y, pos.y);

  // A drag on the header or the page bar moves nothing either.
  const auto* header = oc.h.find("OWNER CENTER");
  oc.h.drag(ImVec2(header->rect.center_x(), header->rect.center_y()),
            ImVec2(header->rect.center_x() + 150, header->rect.center_y() + 150));
  oc.h.frame();
  EXPECT_EQ(oc.window()->Pos.x, pos.x);
  EXPECT_EQ(oc.window()->Pos.y, pos.y);
}

TEST(OwnerCenterTouch, OnSmallScreensTheWindowFitsAndTheSaveBarStaysOnScreen) {
  struct Case {
    ImVec2 screen;
    std::uint8_t page;
    bool long_status;
  };
  const Case cases[] = {
      {{1024, 600}, 0, false}, {{1024, 600}, 8, false}, {{1024, 600}, 1, true},
      {{800, 480}, 8, true},   {{1920, 1080}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)) + " page " +
                 std::to_string(c.page));
    TempDir tmp;
    auto config = halvoro::testing::onboarded_config();
    // Latitude ends at 90, so 100 gives an issue on each screen size and the page bar grows by its
    // list.
    config.location.latitude = 100;  // an issue: the issue list takes room too
    OwnerCenter oc((tmp / "config.toml").string(), config, c.screen);
    oc.editor.page = c.page;
    if (c.long_status) oc.editor.status_message = "Failed to save: one\ntwo\nthree\nfour";
    // ImGui lays out partly from sizes measured in the frame before, so a few frames let the
    // heights settle before they are checked.
    oc.h.frames(3);
    const ImVec2 size = oc.window()->Size;
    // The window keeps 24 points free in each direction up to a largest size of 940 by 720. A
    // 1024x600 screen allows 940 by 576, 800x480 allows 776 by 456, and 1920x1080 the full 940 by
    // 720.
    EXPECT_LE(size.x, std::min(940.0f, c.screen.x - 24) + 0.5f);
    EXPECT_LE(size.y, std::min(720.0f, c.screen.y - 24) + 0.5f);
    EXPECT_TRUE(inside({oc.window()->Pos.x, oc.window()->Pos.y, oc.window()->Pos.x + size.x, oc.window()->Pos.y + size.y},
                       c.screen));
    for (const char* button : {"SAVE & APPLY", "CLOSE WITHOUT SAVING", "RESET CHANGES"}) {
      const auto* b = oc.h.find(button);
      ASSERT_NE(b, nullptr) << button;
      EXPECT_TRUE(b->visible) << button;
      EXPECT_TRUE(inside(b->rect, c.screen)) << button << " at " << b->rect.y0 << ".." << b->rect.y1;
    }
    oc.editor.draft.location.latitude = 40;  // valid again: SAVE & APPLY takes a click
    oc.h.frame();
    oc.h.click("SAVE & APPLY");
    EXPECT_TRUE(oc.pending_apply);
    EXPECT_FALSE(oc.editor.settings_open);
  }
}

TEST(OwnerCenterIssues, TheIssueListNamesTheDraftsMessagesOnceAndMarksTheirFields) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  oc.editor.timezone_text = "Not/A_Zone";
  // "13:30" is valid and "7.30" is not, as it lacks the colon. With the unknown zone that makes
  // three issues but only two different messages.
  oc.editor.draft.services.mincha = {"13:30", "7.30", "7.30"};  // the same message twice
  oc.h.frame();
  const auto issues = check_draft(oc.editor).issues;
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(oc.mark(), "3 issue(s)");
  std::vector<std::string> listed;
  for (const auto& w : oc.h.registry().widgets())
    if (w.path.starts_with("page_bar/issue/")) listed.push_back(w.label);
  // The mark counts all three issues, while the list shows a repeated message once and so has two
  // lines.
  EXPECT_EQ(listed, (std::vector<std::string>{"- " + issues[0], "- " + issues[1]}));

  oc.h.click("page_bar/Location");
  ASSERT_NE(oc.h.find("timezone"), nullptr);
  EXPECT_TRUE(oc.h.find("timezone")->marked);
  EXPECT_FALSE(oc.h.find("name")->marked);
  oc.h.click("page_bar/Tefillos");
  // A valid time is edited through clock/hour, while one that cannot be read keeps its raw text in
  // clock/text. The path of each entry therefore differs with its value.
  EXPECT_FALSE(oc.h.find("Mincha/entry/0/clock/hour")->marked);
  EXPECT_TRUE(oc.h.find("Mincha/entry/1/clock/text")->marked);
  EXPECT_TRUE(oc.h.find("Mincha/entry/2/clock/text")->marked);
  // The Advanced sections holding them open by themselves.
  oc.h.click("page_bar/Advanced");
  EXPECT_TRUE(oc.h.find("svc_mincha/entry/1/time")->marked);
  EXPECT_FALSE(oc.h.find("svc_mincha/entry/0/time")->marked);
  EXPECT_EQ(oc.h.find("advanced/Location")->value, "open");
  EXPECT_TRUE(oc.h.find("advanced/Location/timezone")->marked);

  // An empty zone equals the applied one again, but the Mincha list still differs from the applied
  // list. The issues go and UNSAVED takes their place.
  oc.editor.timezone_text.clear();
  oc.editor.draft.services.mincha = {"13:30"};
  oc.h.frame();
  EXPECT_EQ(oc.mark(), "UNSAVED");
  for (const auto& w : oc.h.registry().widgets()) {
    EXPECT_FALSE(w.path.starts_with("page_bar/issue/")) << w.label;
    EXPECT_FALSE(w.marked) << w.path;
  }
}

TEST(OwnerCenterPages, EachPageOpensAtItsTop) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  oc.h.click("page_bar/Tefillos");
  oc.h.frame();
  // SetScrollY only records a target that ImGui applies in a later frame, and it is limited to the
  // page's length. Hence the frames that follow.
  ImGui::SetScrollY(oc.page_area(), 300);
  oc.h.frames(2);
  // Guards the test: on a page too short to scroll, the checks for zero below would pass without
  // proving anything.
  ASSERT_GT(oc.page_area()->Scroll.y, 100);
  // Tefillos was left scrolled down before the loop and comes up again second, so a scroll
  // position remembered for a page would be caught.
  for (const char* page : {"page_bar/Shiurim", "page_bar/Tefillos", "page_bar/Advanced"}) {
    oc.h.click(page);
    EXPECT_EQ(oc.page_area()->Scroll.y, 0) << page;
    ImGui::SetScrollY(oc.page_area(), 300);
    oc.h.frames(2);
  }
  // A Home task that opens a page, and the window opened again, start at the top too.
  oc.h.click("page_bar/Home");
  ImGui::SetScrollY(oc.page_area(), 200);
  oc.h.frames(2);
  // The flag is set directly, without toggle_settings_window, so the page and draft stay as they
  // are and only the reopening can reset the scroll. The frame between lets the window be seen as
  // closed.
  oc.editor.settings_open = false;
  oc.h.frame();
  oc.editor.settings_open = true;
  oc.h.frame();
  EXPECT_EQ(oc.page_area()->Scroll.y, 0);
}

TEST(OwnerCenterPages, ShowingAnyPageLeavesTheDraftAndTheSavedMarkAlone) {
  TempDir tmp;
  auto config = halvoro::testing::onboarded_config();
  // Valid values that the pages' fields cannot show as they are, and lists they show padded.
  config.content.mispalelim_he.clear();
  config.ui.scroll_speed_multiplier = 2.5f;
  config.weather.enabled = true;
  config.weather.user_agent = "Board (board@example.org)";
  config.weather.refresh_minutes = 2;
  config.weather.max_periods = 30;
  config.branding.logo_image.reset();
  // The values must be valid, or the mark would show an issue count and never SAVED.
  ASSERT_TRUE(config.validation_errors().empty());
  OwnerCenter oc((tmp / "config.toml").string(), config);
  const auto draft = oc.editor.draft;
  for (std::uint8_t page = 0; page < 9; ++page) {
    SCOPED_TRACE(int(page));
    oc.editor.page = page;
    // Several frames, because a field that writes its clamped or padded value back may do so only
    // after its first drawing.
    oc.h.frames(3);
    EXPECT_EQ(oc.editor.draft, draft);
    EXPECT_EQ(oc.mark(), "SAVED");
  }
}

TEST(OwnerCenterKeys, EscapeClosesAnOpenListThenLeavesTheFieldAndOnlyThenTheWindow) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  // An edit is pending throughout, to show that none of the three presses discards it.
  oc.editor.draft.ticker_text = "unsaved edit";
  oc.h.click("page_bar/Tefillos");
  oc.h.click("owner_shacharis/Shacharis/entry/0/clock/hour");
  ASSERT_NE(oc.h.find("owner_shacharis/Shacharis/entry/0/clock/hour/option/0"), nullptr);
  oc.press_escape();
  EXPECT_TRUE(oc.editor.settings_open);
  EXPECT_EQ(oc.h.find("owner_shacharis/Shacharis/entry/0/clock/hour/option/0"), nullptr);
  EXPECT_EQ(oc.editor.draft.ticker_text, "unsaved edit");

  // A text field being edited lets go first.
  oc.h.click("page_bar/Location");
  oc.h.click("location/Find your location/name");
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  // Guards the check after the press: an active id of 0 means something only if a field was active
  // before.
  ASSERT_NE(ImGui::GetActiveID(), 0u);
  oc.press_escape();
  EXPECT_TRUE(oc.editor.settings_open);
  EXPECT_EQ(ImGui::GetActiveID(), 0u);

  // No list is open and no field is active any more, so this press reaches the window. It closes
  // as CLOSE WITHOUT SAVING does, with the draft kept.
  oc.press_escape();
  EXPECT_FALSE(oc.editor.settings_open);
  EXPECT_EQ(oc.editor.draft.ticker_text, "unsaved edit");
}

TEST(OwnerCenterActions, ResetClearsThePairingLine) {
  TempDir tmp;
  OwnerCenter oc((tmp / "config.toml").string());
  oc.editor.page = 7;
  // Set up as it stands after a removal: no token, and a pairing line that belongs to the
  // abandoned edit. The reset must clear that line too, or it would describe a change that no
  // longer exists.
  oc.editor.draft.remote_management.board_token.clear();
  oc.editor.pairing_status = "Remote credentials removed.";
  oc.h.frame();
  EXPECT_TRUE(oc.h.has_label("Remote credentials removed."));
  oc.h.click("RESET CHANGES");
  oc.h.frame();
  EXPECT_FALSE(oc.editor.pairing_status);
  EXPECT_FALSE(oc.h.has_label("Remote credentials removed."));
}

}  // namespace
}  // namespace halvoro::app::settings
