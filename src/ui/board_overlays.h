#pragma once
// What lies over the board while it matters: the latest-Shema flash and countdown, and the banner
// that says the board runs on a test day or time.

#include <cstdint>
#include <optional>
#include <string>

#include "src/config/enums.h"
#include "src/data/display_data.h"
#include "src/text/bidi.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// The flash colour at input time `t` for a rate in Hz (below 0.2, or NaN, counts as 0.2).
kit::Color32 flash_colour(double t, float flash_hz);
// Seconds from `t` until the flash changes colour.
double seconds_to_next_flash(double t, float flash_hz);

// "mm:ss" of a countdown: at least two digits each, a negative count shows 00:00.
std::string countdown_clock(std::int64_t seconds);
// The countdown box's text in the board's language, in visual order.
text::VisualText countdown_text(std::int64_t seconds, config::DisplayLanguage language);
// "TEST: +1d 07:05:09" and the like; nothing when neither test input is set.
std::optional<std::string> test_banner_text(std::int32_t day_offset, const std::optional<data::LocalTime>& time_override);

inline constexpr const char* TEST_BANNER_HINT = "Settings -> Testing can change day/time";

// The countdown box at the top centre of the screen.
void ksh_countdown_overlay(kit::Context& ctx, const text::VisualText& text);
void ksh_countdown_label(kit::Ui& ui, const text::VisualText& text);
// The test banner at the top-left corner of the screen.
void test_mode_overlay(kit::Context& ctx, const std::string& text, const BoardPalette& palette);
void test_mode_banner(kit::Ui& ui, const std::string& text, const BoardPalette& palette);

}  // namespace halvoro::ui
