#pragma once
// Dark brown text for the text fields, drop-down faces and number fields of a scope, on the light
// fills of the settings style's plain widgets (light grey at rest, tan under the pointer, off-white
// while edited), so the dark text reads. An open drop-down list keeps the kit's own dark look
// (kit::combo). Labels and check boxes drawn inside take the dark text too: keep them outside the
// scope.

#include <imgui.h>

#include "src/app/settings/kit/palette.h"

namespace halvoro::app::settings::kit {

class DarkText {
 public:
  DarkText() {
    using namespace palette;
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(DARK_BROWN));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec4(MUTED_BROWN));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, vec4(LIGHT_GREY));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, vec4(TAN));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, vec4(OFF_WHITE));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, vec4(OFF_WHITE));
    ImGui::PushStyleColor(ImGuiCol_Header, vec4(TAN));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, vec4(GOLD));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, vec4(GOLD));
    ImGui::PushStyleColor(ImGuiCol_Border, vec4(DARK_EDGE));
  }
  ~DarkText() { ImGui::PopStyleColor(COLORS); }
  DarkText(const DarkText&) = delete;
  DarkText& operator=(const DarkText&) = delete;

 private:
  static constexpr int COLORS = 10;
};

}  // namespace halvoro::app::settings::kit
