#pragma once
// The two bottom rows: the status line in its card, and the ticker running right to left across
// its bar with the board's logo inside.

#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

inline constexpr float TICKER_PACE = 90.0f;  // points per second of dt

void board_status_line(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data);
void status_line_label(kit::Ui& ui, std::string_view text, const BoardPalette& palette, float s);

void board_ticker(kit::Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view text,
                  const std::optional<kit::TextureRef>& logo, const config::BrandingConfig& branding, float dt);

// The ticker line as drawn: one line in visual order.
std::string ticker_display_text(std::string_view text);

// Moves the ticker by one frame: restarts it at the bar's right end on its first frame, on a new
// text (by hash) and once its right end has passed the bar's left edge.
void advance_ticker(BoardViewState& view, std::uint64_t text_hash, float bar_width, float text_width, float dt);

// Where the logo goes in a bar, and its tint; nothing when it is not drawn.
struct LogoPlacement {
  kit::Rect rect;
  kit::Color32 tint;
};
std::optional<LogoPlacement> ticker_logo_placement(kit::Rect bar, kit::Vec2 texture_size,
                                                   const config::BrandingConfig& branding);

}  // namespace halvoro::ui
