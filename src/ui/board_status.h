#pragma once
// The two bottom rows: the status line in its card, and the ticker running across its bar with
// the board's logo inside: a line of left-to-right text moves leftwards, a right-to-left one
// (Hebrew first) rightwards, so that its first word always enters first.

#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/text/bidi.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

inline constexpr float TICKER_PACE = 90.0f;  // points per second of dt

void board_status_line(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data);
void status_line_label(kit::Ui& ui, std::string_view text, const BoardPalette& palette, float s);

void board_ticker(kit::Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view text,
                  const std::optional<kit::TextureRef>& logo, const config::BrandingConfig& branding, float dt);

// The ticker line as drawn: one line in visual order.
text::VisualText ticker_display_text(std::string_view text);

// Whether the line reads right to left: its first strong character is Hebrew (or another
// right-to-left letter).
bool ticker_right_to_left(std::string_view text);

// Moves the ticker by one frame: restarts it on its first frame, on a new text (by hash) and once
// it has wholly left the bar. A left-to-right line starts at the bar's right end and moves left;
// a right-to-left one starts with its right end at the bar's left edge and moves right.
void advance_ticker(BoardViewState& view, std::uint64_t text_hash, float bar_width, float text_width, float dt,
                    bool right_to_left = false);

// Where the logo goes in a bar, and its tint; nothing when it is not drawn.
struct LogoPlacement {
  kit::Rect rect;
  kit::Color32 tint;
};
std::optional<LogoPlacement> ticker_logo_placement(kit::Rect bar, kit::Vec2 texture_size,
                                                   const config::BrandingConfig& branding);

}  // namespace halvoro::ui
