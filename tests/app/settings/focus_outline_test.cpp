// A text field that has the keyboard focus is outlined so that an owner sees where typing goes: a
// tap into any text field of the Owner Center (every page and Advanced section) or of the wizard
// outlines that field, in a colour that stands out from what lies around it at 3:1 or more, and
// no other field, and whole on screen (no side cut by the grid column the field stands in); in
// every theme the board can be in.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "app/settings/harness.h"
#include "app/settings/testing_values.h"
#include "src/app/settings/driver.h"
#include "src/app/settings/editor/editor_state.h"
#include "src/config/enums.h"
#include "src/ui/kit/ui.h"
#include "src/ui/theme.h"

namespace halvoro::app::settings {
namespace {

using halvoro::testing::SettingsHarness;
using kit::WidgetKind;
using kit::WidgetRecord;

constexpr double MIN_OUTLINE_CONTRAST = 3.0;

bool is_text_field(const WidgetRecord& w) { return w.kind == WidgetKind::text_field || w.kind == WidgetKind::multiline; }

// Whether the last frame drew `w`'s focus outline whole: its vertices (in the outline's colour, in
// the band around the field) reach past all four sides of the field within one draw command, and
// that command's clip rectangle holds all four sides, so none is cut away on screen.
bool outline_whole_on_screen(const WidgetRecord& w) {
  const kit::Rgb c = *w.focus_outline;
  const ImU32 colour = IM_COL32(c.r, c.g, c.b, 255);
  const ImDrawData* data = ImGui::GetDrawData();
  constexpr float BAND = 4;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (list->_OwnerName != nullptr && std::string_view(list->_OwnerName) == "##Foreground") continue;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
        if (v.col != colour) continue;
        if (v.pos.x < w.rect.x0 - BAND || v.pos.x > w.rect.x1 + BAND || v.pos.y < w.rect.y0 - BAND ||
            v.pos.y > w.rect.y1 + BAND)
          continue;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
      }
      if (lo.x > w.rect.x0 - 1 || hi.x < w.rect.x1 + 1 || lo.y > w.rect.y0 - 1 || hi.y < w.rect.y1 + 1) continue;
      const ImVec4 clip = cmd.ClipRect;
      if (clip.x <= lo.x && clip.z >= hi.x && clip.y <= lo.y && clip.w >= hi.y) return true;
    }
  }
  return false;
}

struct Settings : halvoro::testing::TestingValues {
  explicit Settings(config::ThemePreset theme)
      : applied(halvoro::testing::onboarded_config()), editor(editor_draft_from_config(applied, "/nonexistent/config.toml")) {
    applied.ui.theme = theme;
    editor.draft.ui.theme = theme;
    ui::install_style(kit, theme);
    editor.settings_open = true;
    h.set_draw([this] {
      if (editor.settings_open) settings_window(h.ctx, editor, testing_state(), std::nullopt, pending);
    });
    h.frames(2);
  }

  ImGuiWindow* page_area() const {
    ImGuiWindow* window = ImGui::FindWindowByName(editor.wizard_mode ? "Welcome to Halvoro" : "Owner Center");
    if (window == nullptr) return nullptr;
    for (ImGuiWindow* child : window->DC.ChildWindows)
      if (std::string_view(child->Name).find(editor.wizard_mode ? "wizard_step" : "page_area") != std::string_view::npos)
        return child;
    return nullptr;
  }
  // Scrolls the page area until the widget lies well inside it.
  void reveal(const std::string& path) {
    const WidgetRecord* w = h.registry().by_path(path);
    ImGuiWindow* area = page_area();
    if (w == nullptr || area == nullptr) return;
    const float top = area->InnerRect.Min.y + 30, bottom = area->InnerRect.Max.y - 30;
    if (w->rect.center_y() >= top && w->rect.center_y() <= bottom) return;
    ImGui::SetScrollY(area, std::max(0.0f, area->Scroll.y + w->rect.center_y() - (top + bottom) / 2));
    h.frames(2);
  }

  // Taps into every text field of the view; `where` names the view in a failure.
  void tap_each_field(const std::string& where, int& tapped) {
    std::vector<std::string> fields;
    for (const auto& w : h.registry().widgets())
      if (is_text_field(w) && w.enabled) fields.push_back(w.path);
    for (const auto& path : fields) {
      reveal(path);
      const WidgetRecord* w = h.registry().by_path(path);
      if (w == nullptr || !w->visible) continue;
      h.click_at(ImVec2(w->rect.x0 + std::min(12.0f, w->rect.width() / 2), w->rect.center_y()));
      h.frame();
      ++tapped;
      for (const auto& other : h.registry().widgets()) {
        if (!is_text_field(other)) continue;
        if (other.path != path) {
          EXPECT_FALSE(other.focus_outline) << where << ": " << other.path << " is outlined after a tap into " << path;
          continue;
        }
        ASSERT_TRUE(other.focus_outline) << where << ": no outline after a tap into " << path;
        EXPECT_TRUE(outline_whole_on_screen(other)) << where << ": the outline of " << path << " is cut";
        ASSERT_TRUE(other.around) << where << ": " << path;
        EXPECT_GE(kit::contrast_ratio(*other.focus_outline, *other.around), MIN_OUTLINE_CONTRAST)
            << where << ": " << path << " outline rgb(" << +other.focus_outline->r << ", " << +other.focus_outline->g
            << ", " << +other.focus_outline->b << ") around rgb(" << +other.around->r << ", " << +other.around->g
            << ", " << +other.around->b << ")";
      }
    }
    // Escape lets go of the field (a text field takes it itself) and leaves the window open.
    h.press_key(ImGuiKey_Escape);
    h.frame();
    ASSERT_TRUE(editor.settings_open) << where;
    for (const auto& w : h.registry().widgets()) EXPECT_FALSE(w.focus_outline) << where << ": " << w.path;
  }

  config::AppConfig applied;
  EditorState editor;
  std::optional<config::AppConfig> pending;
  SettingsHarness h;
  ui::kit::Context kit;
};

TEST(FocusOutline, ATapIntoATextFieldOutlinesItAloneInEveryTheme) {
  for (const auto& [name, theme] : config::EnumInfo<config::ThemePreset>::names_read) {
    SCOPED_TRACE(std::string(name));
    Settings s(theme);
    int tapped = 0;
    for (const auto& w : s.h.registry().widgets()) ASSERT_FALSE(w.focus_outline) << "before any tap: " << w.path;
    for (std::uint8_t page = 0; page < 8; ++page) {
      s.editor.page = page;
      s.h.frames(2);
      s.tap_each_field("page " + std::to_string(page), tapped);
    }
    // The Advanced page's sections, one open at a time.
    s.editor.page = 8;
    s.h.frames(2);
    std::vector<std::string> sections;
    for (const auto& w : s.h.registry().widgets())
      if (w.kind == WidgetKind::collapsing) sections.push_back(w.path);
    ASSERT_FALSE(sections.empty());
    for (const auto& section : sections)
      if (s.h.find(section)->value == "open") {
        s.reveal(section);
        s.h.click(section);
      }
    for (const auto& section : sections) {
      s.reveal(section);
      s.h.click(section);
      s.h.frame();
      s.tap_each_field("Advanced " + section, tapped);
      s.reveal(section);
      s.h.click(section);
      s.h.frames(2);
    }
    s.editor.wizard_mode = true;
    for (std::uint8_t step = 0; step < 5; ++step) {
      s.editor.wizard_step = step;
      s.h.frames(2);
      s.tap_each_field("wizard step " + std::to_string(step + 1), tapped);
    }
    EXPECT_GE(tapped, 30);
  }
}

}  // namespace
}  // namespace halvoro::app::settings
