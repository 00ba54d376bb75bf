#pragma once
// Field sizes and the dark-text field look shared by the schedule, classes and content editors.
//
// The settings style gives text and number fields a dark edge frame with off-white text. Fields
// that show the owner's entries in dark brown (the time pickers, the class titles, the weekly
// names and notices) get the plain widgets' light frames with them, so the dark text stays
// readable: light grey at rest, tan under the pointer, off-white while edited (the gold text
// selection stays visible on it).

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "src/app/settings/kit/dark_text.h"
#include "src/app/settings/kit/palette.h"

namespace halvoro::app::settings {

// The width of a text field of standard width.
inline constexpr float STANDARD_FIELD_WIDTH = 280;
// The location page's numeric and short text fields.
inline constexpr float LOCATION_FIELD_WIDTH = 240;

// The height of a multi-line field showing `rows` lines of body text.
inline float text_rows_height(int rows) {
  return ImGui::GetTextLineHeight() * static_cast<float>(rows) + 2 * ImGui::GetStyle().FramePadding.y;
}

// Two columns of equal width filling the available width, the first on the left. The kit's grid
// sizes columns to their content, which fields sized to their column would chase frame by frame.
inline void equal_columns(std::string_view id, const std::function<void()>& left, const std::function<void()>& right) {
  const std::string table_id(id);
  if (!ImGui::BeginTable(table_id.c_str(), 2, ImGuiTableFlags_SizingStretchSame)) return;
  ImGui::TableNextColumn();
  left();
  ImGui::TableNextColumn();
  right();
  ImGui::EndTable();
}

}  // namespace halvoro::app::settings
