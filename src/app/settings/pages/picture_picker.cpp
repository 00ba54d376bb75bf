#include "src/app/settings/pages/picture_picker.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pictures.h"

namespace halvoro::app::settings {

std::optional<std::size_t> picture_picker(std::string_view id, std::string_view prompt,
                                          std::span<const std::string> files) {
  std::vector<std::string> captions;
  captions.reserve(files.size());
  for (const auto& f : files) captions.push_back(asset_file_caption(f));

  const ImGuiStyle& style = ImGui::GetStyle();
  const auto size_of = [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()); };
  const float face_width = std::max(120.0f, size_of(prompt).x + 2 * style.FramePadding.x + ImGui::GetFrameHeight());
  kit::place_next(ImVec2(face_width, ImGui::GetFrameHeight()));
  const ImVec2 face_min = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::SetNextItemWidth(face_width);
  const std::string imgui_id = "##" + std::string(id);
  std::optional<std::size_t> chosen;
  // The texts are drawn as written, never passed as labels.
  const bool open = ImGui::BeginCombo(imgui_id.c_str(), nullptr);
  const ImVec2 face_max(face_min.x + face_width - ImGui::GetFrameHeight(), face_min.y + ImGui::GetFrameHeight());
  dl->PushClipRect(face_min, face_max, true);
  dl->AddText(ImVec2(face_min.x + style.FramePadding.x, face_min.y + style.FramePadding.y),
              ImGui::GetColorU32(ImGuiCol_Text), prompt.data(), prompt.data() + prompt.size());
  dl->PopClipRect();
  if (open) {
    for (std::size_t i = 0; i < captions.size(); ++i) {
      const std::string option_id = "###file" + std::to_string(i);
      const ImVec2 text = size_of(captions[i]);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (ImGui::Selectable(option_id.c_str(), false, ImGuiSelectableFlags_None,
                            ImVec2(std::max(text.x, face_width - 2 * style.WindowPadding.x), text.y)))
        chosen = i;
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), captions[i].data(),
                                          captions[i].data() + captions[i].size());
    }
    ImGui::EndCombo();
  }
  // The registry sees the closed face, also while the list is open.
  ImGui::SetLastItemData(ImGui::GetID(imgui_id.c_str()), ImGuiItemFlags_None, ImGuiItemStatusFlags_None,
                         ImRect(face_min, ImVec2(face_min.x + face_width, face_max.y)));
  kit::record_last_item(id, prompt, kit::WidgetKind::combo, std::string(prompt));
  return chosen;
}

}  // namespace halvoro::app::settings
