// Touch gestures in the settings windows, as a finger makes them (a press, ten moves, a release):
// a vertical swipe scrolls wherever it starts and changes nothing; a horizontal drag moves a
// slider; a tap clicks; long flicks away and back over section headers open none, while taps do;
// a long open list scrolls by drag; each wizard step opens at its top.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/settings/harness.h"
#include "lib/shell/shell.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/owner_center.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using halvoro::testing::TempDir;

constexpr int MOVES = 10;

// The settings window of a fresh editor, drawn by the driver, on a small screen.
struct Settings : halvoro::testing::TestingValues {
  explicit Settings(std::string path, bool wizard = false, ImVec2 screen = ImVec2(1024, 600))
      : applied(halvoro::testing::onboarded_config()), editor(editor_draft_from_config(applied, std::move(path))), h(screen) {
    if (wizard) {
      editor.settings_open = true;
      editor.wizard_mode = true;
    } else {
      toggle_settings_window(editor, applied);
    }
    h.set_draw([this] {
      if (editor.settings_open) settings_window(h.ctx, editor, testing_state(), std::nullopt, pending_apply);
    });
    h.frames(2);
  }
  ImGuiWindow* scroll_area(std::string_view name) const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find(name) != std::string_view::npos && (w->Flags & ImGuiWindowFlags_ChildWindow))
        return w;
    return nullptr;
  }
  std::string draft_toml() const { return baseline_toml_of(editor.draft); }

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h;
};

TEST(TouchSwipe, AVerticalSwipeScrollsThePageWhateverItStartsOnAndChangesNothing) {
  struct Case {
    const char* name;
    std::uint8_t page;
    const char* widget;  // id path (or its tail)
  };
  const Case cases[] = {
      {"slider", 5, "scroll_speed"},
      {"drag field", 8, "advanced/Location/latitude"},
      {"time field's minute", 1, "Shacharis/entry/0/clock/minute"},
      {"task button", 0, "Weekly names & notices"},
      {"text field", 8, "advanced/Location/name"},
      {"empty space", 1, ""},
  };
  for (const auto& c : cases) {
    for (float direction : {-1.0f, 1.0f}) {  // up (content follows the finger up), then down
      SCOPED_TRACE(std::string(c.name) + (direction < 0 ? " up" : " down"));
      TempDir tmp;
      Settings s((tmp / "config.toml").string());
      s.editor.page = c.page;
      s.h.frames(3);
      ImGuiWindow* area = s.scroll_area("page_area");
      ASSERT_NE(area, nullptr);
      ASSERT_GT(area->ScrollMax.y, 120.0f) << "the page must be able to scroll";
      if (direction > 0) {
        ImGui::SetScrollY(area, area->ScrollMax.y);
        s.h.frames(2);
      }
      ImVec2 from(area->InnerRect.Min.x + 30, area->InnerRect.GetCenter().y);
      std::string value;
      if (*c.widget != '\0') {
        // Scroll the widget near the edge the swipe moves away from, so the swipe starts on it and
        // the page has room to follow.
        const auto* w = s.h.find(c.widget);
        ASSERT_NE(w, nullptr);
        const float at = direction < 0 ? area->InnerRect.Max.y - 30 : area->InnerRect.Min.y + 30;
        ImGui::SetScrollY(area, std::clamp(area->Scroll.y + w->rect.center_y() - at, 0.0f, area->ScrollMax.y));
        s.h.frames(2);
        w = s.h.find(c.widget);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->visible);
        from = ImVec2(w->rect.x0 + std::min(20.0f, w->rect.width() / 2), w->rect.center_y());
        value = w->value;
      }
      const float scroll = area->Scroll.y;
      // A swipe of 100 points where the page has that much room, else as far as it has.
      const float room = direction < 0 ? area->ScrollMax.y - scroll : scroll;
      const float length = std::min(100.0f, room - 2);
      ASSERT_GE(length, 60.0f);
      const std::string before = s.draft_toml();
      // Slightly slanted, as a finger moves.
      s.h.drag(from, ImVec2(from.x + 6, from.y + direction * length), MOVES);
      s.h.frame();
      EXPECT_NEAR(area->Scroll.y, scroll - direction * length, 3.0f);
      EXPECT_EQ(s.draft_toml(), before);
      EXPECT_EQ(s.editor.page, c.page);
      EXPECT_TRUE(s.editor.settings_open);
      if (*c.widget != '\0') {
        const auto* w = s.h.find(c.widget);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->value, value);
      }
      EXPECT_EQ(ImGui::GetActiveID(), 0u);  // nothing stays pressed or edited
    }
  }
}

// On a slow frame the press and the first moves reach one frame, and the last moves come with the
// release: the page still moves as far as the finger did, from where it came down, and nothing
// under the finger is clicked or changed.
TEST(TouchSwipe, AFlickOverSlowFramesScrollsAsFarAsTheFinger) {
  struct Case {
    const char* name;
    std::uint8_t page;
    const char* widget;         // where the flick starts (id path or its tail); "": empty space
    std::vector<int> moves_in;  // moves per frame; the first frame holds the press, the last the release
  };
  const Case cases[] = {
      {"a move per frame", 1, "", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
      {"press with three moves", 1, "", {3, 3, 3, 1}},
      {"press with three moves on a text field", 8, "advanced/Location/name", {3, 3, 3, 1}},
      {"press with three moves on a button", 0, "Weekly names & notices", {3, 4, 3}},
      {"press with five, release with five", 1, "", {5, 5}},
      {"press alone, release with all", 1, "", {0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    Settings s((tmp / "config.toml").string());
    s.editor.page = c.page;
    s.h.frames(3);
    ImGuiWindow* area = s.scroll_area("page_area");
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->ScrollMax.y, 120.0f);
    ImVec2 from(area->InnerRect.Min.x + 30, area->InnerRect.Max.y - 40);
    if (*c.widget != '\0') {
      const auto* w = s.h.find(c.widget);
      ASSERT_NE(w, nullptr);
      ImGui::SetScrollY(area, std::clamp(area->Scroll.y + w->rect.center_y() - (area->InnerRect.Max.y - 40), 0.0f,
                                         area->ScrollMax.y));
      s.h.frames(2);
      w = s.h.find(c.widget);
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(w->visible);
      from = ImVec2(w->rect.x0 + std::min(20.0f, w->rect.width() / 2), w->rect.center_y());
    }
    const float scroll = area->Scroll.y;
    ASSERT_GE(area->ScrollMax.y - scroll, 102.0f);
    const std::string before = s.draft_toml();
    s.h.move_to(from);
    s.h.frame();
    int moved = 0;
    const auto at = [&](int move) { return ImVec2(from.x + 0.6f * move, from.y - 10.0f * move); };
    for (std::size_t f = 0; f < c.moves_in.size(); ++f) {
      std::vector<shell::Event> events;
      if (f == 0) events.emplace_back(shell::PointerButtonEvent{{from.x, from.y}, shell::PointerButton::primary, true, {}});
      for (int i = 0; i < c.moves_in[f]; ++i) {
        ++moved;
        events.emplace_back(shell::PointerMovedEvent{{at(moved).x, at(moved).y}});
      }
      const bool last = f + 1 == c.moves_in.size();
      if (last) events.emplace_back(shell::PointerButtonEvent{{at(moved).x, at(moved).y}, shell::PointerButton::primary, false, {}});
      s.h.report_events(std::move(events));
      s.h.move_to(at(moved));
      s.h.mouse_down(!last);
      s.h.frame();
    }
    ASSERT_EQ(moved, MOVES);
    s.h.frames(2);
    EXPECT_NEAR(area->Scroll.y - scroll, 100.0f, 1.0f);
    EXPECT_EQ(s.draft_toml(), before);
    EXPECT_EQ(s.editor.page, c.page) << "a button under the finger was clicked";
    EXPECT_EQ(ImGui::GetActiveID(), 0u);
  }
}

TEST(TouchSwipe, AHorizontalDragMovesASliderAndATapOnItsTrackSetsIt) {
  TempDir tmp;
  Settings s((tmp / "config.toml").string());
  s.editor.page = 5;
  s.h.frames(3);
  const auto* slider = s.h.find("scroll_speed");
  ASSERT_NE(slider, nullptr);
  const float start = s.editor.draft.ui.scroll_speed_multiplier;
  const ImVec2 from(slider->rect.center_x(), slider->rect.center_y());
  const std::string before = s.draft_toml();
  // Held within the slop, the draft does not change yet even though the face follows the finger.
  s.h.move_to(from);
  s.h.frame();
  s.h.mouse_down(true);
  s.h.frame();
  s.h.move_to(ImVec2(from.x + 4, from.y + 2));
  s.h.frame();
  const std::string held = s.draft_toml();
  s.h.move_to(ImVec2(from.x + 60, from.y + 4));
  s.h.frame();
  s.h.mouse_down(false);
  s.h.frame();
  EXPECT_GT(s.editor.draft.ui.scroll_speed_multiplier, start + 0.2f);
  EXPECT_EQ(held, before);

  // A tap near the track's left end takes that value.
  const auto* again = s.h.find("scroll_speed");
  s.h.click_at(ImVec2(again->rect.x0 + 8, again->rect.center_y()));
  EXPECT_LT(s.editor.draft.ui.scroll_speed_multiplier, 0.3f);
}

TEST(TouchSwipe, ButtonsClickOnATapOnlyAndAShortSwipeOnOneIsNoClick) {
  struct Case {
    const char* name;
    ImVec2 move;
    bool clicks;
  };
  const Case cases[] = {
      {"tap", {0, 0}, true},
      {"a finger's wobble within the slop", {3, 4}, true},
      {"40 points down", {2, 40}, false},
      {"40 points across", {40, 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    Settings s((tmp / "config.toml").string());
    const auto* task = s.h.find("Weekly names & notices");
    ASSERT_NE(task, nullptr);
    const ImVec2 from(task->rect.center_x(), task->rect.center_y());
    s.h.drag(from, ImVec2(from.x + c.move.x, from.y + c.move.y), MOVES);
    s.h.frame();
    EXPECT_EQ(s.editor.page == static_cast<std::uint8_t>(OwnerPage::weekly_content), c.clicks);
  }
}

TEST(TouchSwipe, ALongOpenListScrollsByDragAndKeepsItsChoice) {
  SettingsHarness h(ImVec2(1024, 600));
  std::size_t selected = 3;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("picture_" + std::to_string(i) + ".png");
  std::vector<std::string_view> options(names.begin(), names.end());
  h.set_draw([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 500));
    kit::TouchFrame touch("list");
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoTitleBar);
    {
      kit::SettingsStyle style;
      kit::combo("pictures", selected, options);
    }
    ImGui::End();
  });
  h.frame();
  h.click("pictures");
  h.frames(2);
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) list = w;
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->ScrollMax.y, 100.0f);
  const auto* option = h.find("pictures/option/6");
  ASSERT_NE(option, nullptr);
  const ImVec2 from(option->rect.center_x(), option->rect.center_y());
  h.drag(from, ImVec2(from.x + 4, from.y - 100), MOVES);
  h.frame();
  EXPECT_NEAR(list->Scroll.y, 100, 3);
  EXPECT_EQ(selected, 3u);
  EXPECT_TRUE(list->Active);  // still open: the swipe chose nothing
  h.click("pictures/option/9");
  EXPECT_EQ(selected, 9u);
}

// The open and closed sections of the last frame.
std::vector<std::string> sections(const SettingsHarness& h) {
  std::vector<std::string> out;
  for (const auto& w : h.registry().widgets())
    if (w.kind == kit::WidgetKind::collapsing) out.push_back(w.path + "=" + w.value);
  return out;
}

// A flick of `dy` points from `from` in ten moves, spread over frames as `moves_in` says (the
// first frame holds the press, the last the release).
void flick(SettingsHarness& h, ImVec2 from, float dy, const std::vector<int>& moves_in) {
  h.move_to(from);
  h.frame();
  int moved = 0;
  const auto at = [&](int move) { return ImVec2(from.x + 0.5f * move, from.y + dy / MOVES * move); };
  for (std::size_t f = 0; f < moves_in.size(); ++f) {
    std::vector<shell::Event> events;
    if (f == 0) events.emplace_back(shell::PointerButtonEvent{{from.x, from.y}, shell::PointerButton::primary, true, {}});
    for (int i = 0; i < moves_in[f]; ++i) {
      ++moved;
      events.emplace_back(shell::PointerMovedEvent{{at(moved).x, at(moved).y}});
    }
    const bool last = f + 1 == moves_in.size();
    if (last) events.emplace_back(shell::PointerButtonEvent{{at(moved).x, at(moved).y}, shell::PointerButton::primary, false, {}});
    h.report_events(std::move(events));
    h.move_to(at(moved));
    h.mouse_down(!last);
    h.frame();
  }
  h.frames(2);
}

// Long flicks away and back over the Advanced page's section headers, pressed on their arrows
// (where Dear ImGui opens a header on the press itself), on their titles and between, the second
// press at the first one's place: the page scrolls away and back, no section opens or closes and
// nothing in the draft changes.
// Frames of every pace: the first holds the press and that many moves, the last the release (the
// shell holds a release back to the frame after its press).
TEST(TouchFlick, LongFlicksAwayAndBackOverSectionHeadersOpenNothing) {
  const std::vector<std::vector<int>> paces = {
      {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 3, 3, 1}, {0, 10}, {1, 9}, {5, 5}, {10, 0}};
  TempDir tmp;
  Settings s((tmp / "config.toml").string());
  s.editor.page = 8;
  s.h.frames(3);
  ImGuiWindow* area = s.scroll_area("page_area");
  ASSERT_NE(area, nullptr);
  int pairs = 0;
  for (const auto& pace : paces) {
    for (float x_share : {0.01f, 0.03f, 0.1f, 0.5f, 0.9f}) {
      SCOPED_TRACE("pace of " + std::to_string(pace.size()) + " frames, x " + std::to_string(x_share));
      // A closed header in the lower half of the page area.
      const kit::WidgetRecord* header = nullptr;
      for (const auto& w : s.h.registry().widgets())
        if (w.kind == kit::WidgetKind::collapsing && w.value == "closed" && w.visible &&
            w.rect.center_y() > area->InnerRect.GetCenter().y && w.rect.y1 < area->InnerRect.Max.y - 4) {
          header = &w;
          break;
        }
      ASSERT_NE(header, nullptr);
      const ImVec2 from(header->rect.x0 + std::max(2.0f, header->rect.width() * x_share), header->rect.center_y());
      const auto before = sections(s.h);
      const std::string draft = baseline_toml_of(s.editor.draft);
      const float scroll = area->Scroll.y;
      flick(s.h, from, -200, pace);
      EXPECT_NEAR(area->Scroll.y, scroll + 200, 1.0f) << "away";
      EXPECT_EQ(sections(s.h), before) << "away";
      flick(s.h, from, 200, pace);
      EXPECT_NEAR(area->Scroll.y, scroll, 1.0f) << "back";
      ++pairs;
      EXPECT_EQ(sections(s.h), before);
      EXPECT_EQ(baseline_toml_of(s.editor.draft), draft);
      EXPECT_EQ(ImGui::GetActiveID(), 0u);
    }
  }
  EXPECT_GE(pairs, 30);
}

// Taps still open and close a section, on its arrow too, and a quick second tap at the same place
// (a double click to Dear ImGui) closes it again.
TEST(TouchFlick, TapsOnASectionHeaderOpenAndCloseIt) {
  for (float x_share : {0.01f, 0.5f}) {
    SCOPED_TRACE(x_share);
    TempDir tmp;
    Settings s((tmp / "config.toml").string());
    s.editor.page = 8;
    s.h.frames(3);
    const kit::WidgetRecord* header = s.h.find("advanced/Testing (not saved)");
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->value, "closed");
    const ImVec2 at(header->rect.x0 + std::max(2.0f, header->rect.width() * x_share), header->rect.center_y());
    s.h.click_at(at);
    s.h.frame();
    EXPECT_EQ(s.h.find("advanced/Testing (not saved)")->value, "open");
    s.h.click_at(at);
    s.h.frame();
    EXPECT_EQ(s.h.find("advanced/Testing (not saved)")->value, "closed");
  }
}

TEST(WizardSteps, EachStepOpensAtItsTop) {
  TempDir tmp;
  Settings s((tmp / "config.toml").string(), true, ImVec2(1024, 600));
  s.h.click("BEGIN SETUP");
  s.h.frames(2);
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    ImGuiWindow* area = s.scroll_area("wizard_step");
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->ScrollMax.y, 50.0f);
    ImGui::SetScrollY(area, area->ScrollMax.y);
    s.h.frames(2);
    ASSERT_GT(area->Scroll.y, 50.0f);
    s.h.click("NEXT");
    s.h.frames(2);
    EXPECT_EQ(s.editor.wizard_step, step + 1);
    EXPECT_EQ(area->Scroll.y, 0.0f);
  }
  // BACK opens the step before at its top too.
  s.h.click("BACK");
  s.h.frames(2);
  EXPECT_EQ(s.scroll_area("wizard_step")->Scroll.y, 0.0f);
}

}  // namespace
}  // namespace halvoro::app::settings
