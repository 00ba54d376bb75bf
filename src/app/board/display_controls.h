#pragma once
// The display controls in the top-right corner: a MENU button that opens a row of large buttons
// (settings, the test day back and forward, back to today, the System Status window).
//
// Drawn as a Dear ImGui window with the board's own fonts; it changes nothing but `expanded` and
// reports its clicks, which the frame acts on.

#include <cstdint>

#include "src/ui/kit/fonts.h"

namespace halvoro::app {

struct DisplayControlClicks {
  bool settings = false;
  bool previous_day = false;
  bool today = false;
  bool next_day = false;
  bool status = false;
  friend bool operator==(const DisplayControlClicks&, const DisplayControlClicks&) = default;
};

// The window's identity; one overlay a frame.
inline constexpr const char* DISPLAY_CONTROLS_WINDOW = "##display_controls";

// The labels that depend on the board's state.
const char* today_button_label(std::int32_t day_offset);
const char* status_button_label(std::size_t issue_count);

// Draws the overlay anchored with its top-right corner at (`right` - 12, `top` + 12), in points.
void display_controls_overlay(const ui::kit::FontBook& fonts, float right, float top, bool& expanded,
                              DisplayControlClicks& clicks, std::int32_t day_offset, std::size_t issue_count);

// The panel's content (inside an ImGui window).
void display_controls_menu(const ui::kit::FontBook& fonts, bool& expanded, DisplayControlClicks& clicks,
                           std::int32_t day_offset, std::size_t issue_count);

}  // namespace halvoro::app
