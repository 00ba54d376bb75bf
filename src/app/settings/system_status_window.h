#pragma once
// The System Status window, drawn with the settings kit on its own dark fill: the rows of
// board/system_status.h as a striped grid of badges, the configuration's issues, the effective
// date with the test offsets in force, and "Refresh data sources".

#include <string_view>

#include "src/app/board/system_status.h"
#include "src/ui/kit/fonts.h"

namespace halvoro::app {

inline constexpr const char* SYSTEM_STATUS_WINDOW = "System Status";
inline constexpr float SYSTEM_STATUS_WIDTH = 560.0f;

// One row of the grid: the label, the badge ("OK" in green or "CHECK" in red) and the detail.
void status_badge_row(std::string_view label, bool ok, std::string_view detail);
// The window's body; sets `refresh_requested` when "Refresh data sources" is clicked.
void system_status_window(const ui::kit::FontBook& fonts, const StatusInputs& in, bool& refresh_requested);
// The window itself on its own dark fill, with its close button bound to `open`.
void system_status_panel(const ui::kit::FontBook& fonts, const StatusInputs& in, bool& open, bool& refresh_requested);

}  // namespace halvoro::app
