/*
 * Works out and draws what lies over the board: a two-colour flash, a countdown box and a
 * test-mode banner. The colour, timing and text functions compute from their arguments alone, so
 * no state is kept here between frames. The overlay functions place a floating area with a frame
 * and leave the words inside it to their label functions.
 */
#include "src/ui/board_overlays.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "src/base/numeric.h"
#include "src/text/bidi.h"

namespace halvoro::ui {

using kit::Color32;
using kit::FontId;
using kit::Frame;
using kit::Margin;
using kit::Ui;

Color32 flash_colour(double t, float flash_hz) {
  const double rate = num::fmax(static_cast<double>(flash_hz), 0.2);
  // Time is cut into numbered spans of 1 / rate seconds, red when even and white when odd. At 2
  // Hz, t = 0.6 gives 1.2, so span 1 and white.
  const auto phase = num::saturating_cast<std::int64_t>(t * rate);
  return phase % 2 != 0 ? Color32::from_rgba_unmultiplied(255, 255, 255, 35)
                        : Color32::from_rgba_unmultiplied(220, 0, 0, 55);
}

double seconds_to_next_flash(double t, float flash_hz) {
  const double rate = num::fmax(static_cast<double>(flash_hz), 0.2);
  const auto phase = num::saturating_cast<std::int64_t>(t * rate);
  // At 2 Hz and t = 0.6 the span ends at 2 / 2, so 0.4 s remain. The 1 is added as a double, so a
  // phase at the integer limit cannot overflow.
  return std::max((static_cast<double>(phase) + 1) / rate - t, 0.0);
}

std::string countdown_clock(std::int64_t seconds) {
  // Hours are not split off: 3725 shows as 62:05. Quotient and remainder can both be negative, so
  // each is clamped.
  const std::int64_t mm = std::max<std::int64_t>(seconds / 60, 0);
  const std::int64_t ss = std::max<std::int64_t>(seconds % 60, 0);
  return fmt::format("{:02}:{:02}", mm, ss);
}

text::VisualText countdown_text(std::int64_t seconds, config::DisplayLanguage language) {
  if (language == config::DisplayLanguage::english) return text::visual("Sof Zman Krias Shema in " + countdown_clock(seconds));
  return text::visual("סוף זמן ק\"ש בעוד " + countdown_clock(seconds));
}

std::optional<std::string> test_banner_text(std::int32_t day_offset, const std::optional<data::LocalTime>& time_override) {
  if (day_offset == 0 && !time_override) return std::nullopt;
  std::string out = "TEST:";
  if (day_offset > 0) out += fmt::format(" +{}d", day_offset);
  // The number brings its own minus sign: -2 gives " -2d".
  if (day_offset < 0) out += fmt::format(" {}d", day_offset);
  if (time_override) {
    out += fmt::format(" {:02}:{:02}:{:02}", time_override->hour(), time_override->minute(), time_override->second());
  }
  return out;
}

void ksh_countdown_overlay(kit::Context& ctx, const text::VisualText& text) {
  kit::floating_area(ctx, "ksh_countdown", kit::CENTER_TOP, {0, 18}, [&](Ui& ui) {
    Frame box;
    box.fill = Color32::from_rgba_unmultiplied(180, 0, 0, 210);
    box.stroke = {2.0f, kit::WHITE};
    box.rounding = 10;
    box.inner = {14, 14, 10, 10};
    box.show(ui, [&](Ui& inside) { ksh_countdown_label(inside, text); });
  });
}

void ksh_countdown_label(Ui& ui, const text::VisualText& text) { ui.label(text, FontId::proportional(28), kit::WHITE); }

void test_mode_overlay(kit::Context& ctx, const std::string& text, const BoardPalette& palette) {
  kit::floating_area(ctx, "test_mode_banner", kit::LEFT_TOP, {10, 10}, [&](Ui& ui) {
    Frame box;
    box.fill = palette[ROLE_CARD_FILL].scaled(0.85f);
    box.stroke = {1.0f, palette[ROLE_CARD_STROKE]};
    box.inner = {10, 10, 6, 6};
    box.show(ui, [&](Ui& inside) { test_mode_banner(inside, text, palette); });
  });
}

void test_mode_banner(Ui& ui, const std::string& text, const BoardPalette& palette) {
  ui.label(text, FontId::proportional(16), palette[ROLE_ACCENT]);
  ui.label(TEST_BANNER_HINT, FontId::proportional(12), palette[ROLE_SECONDARY_TEXT]);
}

}  // namespace halvoro::ui
