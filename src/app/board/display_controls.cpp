#include "src/app/board/display_controls.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

#include "src/ui/theme.h"

namespace halvoro::app {
namespace {

constexpr float BUTTON_TEXT_SIZE = 14.0f;
constexpr float HEADER_TEXT_SIZE = 11.0f;

struct ButtonLook {
  ImU32 text;
  ImU32 fill;
  std::optional<ImU32> outline;  // none: the style's own frame border
};

const ButtonLook MENU_LOOK{IM_COL32(24, 29, 30, 255), IM_COL32(238, 187, 78, 255), IM_COL32(0, 0, 0, 255)};
const ButtonLook PANEL_LOOK{IM_COL32(255, 255, 255, 255), IM_COL32(48, 48, 48, 255), IM_COL32(105, 105, 105, 255)};
const ButtonLook STATUS_OK_LOOK{IM_COL32(255, 255, 255, 255), IM_COL32(31, 105, 72, 255), std::nullopt};
const ButtonLook STATUS_ISSUES_LOOK{IM_COL32(255, 255, 255, 255), IM_COL32(150, 48, 42, 255), std::nullopt};

// A large square button in its own colours, with a tooltip; true when activated this frame.
bool big_button(ImFont* font, const char* label, ImVec2 size, const ButtonLook& look, const char* tooltip) {
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, look.text);
  ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.fill);
  int colours = 4;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
  int vars = 1;
  if (look.outline) {
    ImGui::PushStyleColor(ImGuiCol_Border, *look.outline);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ++colours;
    ++vars;
  }
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleVar(vars);
  ImGui::PopStyleColor(colours);
  if (font) ImGui::PopFont();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
  return clicked;
}

}  // namespace

const char* today_button_label(std::int32_t day_offset) { return day_offset != 0 ? "RESET" : "TODAY"; }
const char* status_button_label(std::size_t issue_count) { return issue_count != 0 ? "STATUS !" : "STATUS"; }

void display_controls_menu(const ui::kit::FontBook& fonts, bool& expanded, DisplayControlClicks& clicks,
                           std::int32_t day_offset, std::size_t issue_count) {
  ImFont* strong = fonts.resolve({BUTTON_TEXT_SIZE, ui::bold_family()}).font;
  if (!expanded) {
    if (big_button(strong, "MENU", {72, 36}, MENU_LOOK, "Open display controls")) expanded = true;
    return;
  }
  // The button row.
  clicks.settings = big_button(strong, "SETTINGS", {82, 38}, PANEL_LOOK, "Open configuration");
  ImGui::SameLine();
  clicks.previous_day = big_button(strong, "< DAY", {54, 38}, PANEL_LOOK, "Test the previous day");
  ImGui::SameLine();
  ImGui::PushID("today");
  clicks.today = big_button(strong, (std::string(today_button_label(day_offset)) + "###today").c_str(), {72, 38},
                            PANEL_LOOK, "Return to the current date and time");
  ImGui::PopID();
  ImGui::SameLine();
  clicks.next_day = big_button(strong, "DAY >", {54, 38}, PANEL_LOOK, "Test the next day");
  ImGui::SameLine();
  clicks.status = big_button(strong, (std::string(status_button_label(issue_count)) + "###status").c_str(), {82, 38},
                             issue_count != 0 ? STATUS_ISSUES_LOOK : STATUS_OK_LOOK, "Open runtime diagnostics");

  // The header row.
  ImFont* small = fonts.resolve(ui::kit::FontId::proportional(HEADER_TEXT_SIZE)).font;
  if (small) ImGui::PushFont(small);
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(180, 180, 180, 255));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Display controls");
  ImGui::PopStyleColor();
  if (small) ImGui::PopFont();
  ImGui::SameLine();
  if (ImGui::SmallButton("Collapse")) expanded = false;
}

void display_controls_overlay(const ui::kit::FontBook& fonts, float right, float top, bool& expanded,
                              DisplayControlClicks& clicks, std::int32_t day_offset, std::size_t issue_count) {
  ImGui::SetNextWindowPos(ImVec2(right - 12.0f, top + 12.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 225));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(235, 190, 62, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_NoFocusOnAppearing;
  // The window fits its content one frame late. In the first frame after MENU or Collapse it would
  // still have the other state's size and place, so the panel's buttons would lie under the pointer
  // where the finger expects another one (STATUS sits where MENU was: a tap there pressed SETTINGS)
  // for as long as that frame stays on a slow screen. It stays hidden, taking no input, until it fits.
  const ImGuiID drawn_state = ImHashStr("display_controls#expanded");
  if (ImGuiWindow* window = ImGui::FindWindowByName(DISPLAY_CONTROLS_WINDOW)) {
    const int drawn = window->StateStorage.GetInt(drawn_state, -1);
    if (drawn != -1 && drawn != (expanded ? 1 : 0)) window->HiddenFramesCannotSkipItems = 2;
  }
  if (ImGui::Begin(DISPLAY_CONTROLS_WINDOW, nullptr, flags)) {
    // The state this frame is laid out for, read before a click in it changes `expanded`.
    ImGui::GetCurrentWindow()->StateStorage.SetInt(drawn_state, expanded ? 1 : 0);
    display_controls_menu(fonts, expanded, clicks, day_offset, issue_count);
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}

}  // namespace halvoro::app
