// Long flicks away and back over the Advanced page's section headers, as a finger makes them (a
// press, ten moves, the last one with the release, over frames of any pace): the page scrolls and
// no section opens or closes, nothing in the draft changes.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "lib/shell/shell.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/owner_center.h"
#include "support/temp_dir.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using halvoro::testing::TempDir;

struct Settings : halvoro::testing::TestingValues {
  explicit Settings(std::string path)
      : applied(halvoro::testing::onboarded_config()), editor(editor_draft_from_config(applied, std::move(path))),
        h(ImVec2(1024, 600)) {
    toggle_settings_window(editor, applied);
    h.set_draw([this] {
      if (editor.settings_open) settings_window(h.ctx, editor, testing_state(), std::nullopt, pending_apply);
    });
    h.frames(2);
  }
  ImGuiWindow* page_area() const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find("page_area") != std::string_view::npos && (w->Flags & ImGuiWindowFlags_ChildWindow))
        return w;
    return nullptr;
  }
  std::vector<std::string> sections() const {
    std::vector<std::string> out;
    for (const auto& w : h.registry().widgets())
      if (w.kind == kit::WidgetKind::collapsing) out.push_back(w.path + "=" + w.value);
    return out;
  }
  // A flick of `dy` points from `from` in ten moves, spread over frames as `moves_in` says (the
  // first frame holds the press, the last the release).
  void flick(ImVec2 from, float dy, const std::vector<int>& moves_in) {
    h.move_to(from);
    h.frame();
    int moved = 0;
    const auto at = [&](int move) { return ImVec2(from.x + 0.5f * move, from.y + dy / 10 * move); };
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

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending_apply;
  SettingsHarness h;
};

// Frames of every pace: the first holds the press and that many moves, the last the release (the
// shell holds a release back to the frame after its press).
TEST(TouchFlick, LongFlicksAwayAndBackOverSectionHeadersOpenNothing) {
  const std::vector<std::vector<int>> paces = {
      {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 3, 3, 1}, {0, 10}, {1, 9}, {5, 5}, {10, 0}};
  TempDir tmp;
  Settings s((tmp / "config.toml").string());
  s.editor.page = 8;
  s.h.frames(3);
  ImGuiWindow* area = s.page_area();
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
      const auto before = s.sections();
      const std::string draft = baseline_toml_of(s.editor.draft);
      const float scroll = area->Scroll.y;
      s.flick(from, -200, pace);
      EXPECT_NEAR(area->Scroll.y, scroll + 200, 1.0f) << "away";
      s.flick(from, 200, pace);
      EXPECT_NEAR(area->Scroll.y, scroll, 1.0f) << "back";
      ++pairs;
      EXPECT_EQ(s.sections(), before);
      EXPECT_EQ(baseline_toml_of(s.editor.draft), draft);
      EXPECT_EQ(ImGui::GetActiveID(), 0u);
    }
  }
  EXPECT_GE(pairs, 30);
}

// Taps still open and close a section, over its arrow too, and a quick second tap at the same
// place (a double click to Dear ImGui) closes it again.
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

}  // namespace
}  // namespace halvoro::app::settings
