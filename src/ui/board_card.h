#pragma once
// The board's card: a framed box with a title row and a body, in the heritage style (square, heavy
// border, filled title band with a centred title) or the framed style of the other themes (curved
// corners, thin border, an accent bar over a title aligned to the side its script reads from).

#include <optional>
#include <string>
#include <string_view>

#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// Measures of the card in one style, for the board scale `s`.
struct CardMeasures {
  float stroke_width = 0;
  float rounding = 0;
  float title_height = 0;
  kit::Margin body_margin;
};
CardMeasures card_measures(bool heritage, float s);

// The accent bar of the framed title row whose top-left corner is `cell_min`.
kit::Rect accent_bar_rect(kit::Vec2 cell_min, float cell_width, float s);

// One card filling the area `ui` offers; `body` draws into the body area.
void board_card_frame(kit::Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title,
                      const kit::AddContents& body);
void heritage_title_band(kit::Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title);
void card_title_cell(kit::Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title);
// A one-line title at `size` × s in the area's rectangle: right-aligned when it holds Hebrew, else
// left-aligned, 2 points in from the edge, centred vertically, never wrapped.
void paint_card_title(kit::Ui& ui, std::string_view text, kit::Color32 colour, float size);
void card_body_frame(kit::Ui& ui, const BoardPalette& palette, const kit::AddContents& body);
void board_scaled_label(kit::Ui& ui, std::string_view text, const BoardPalette& palette, float s);

}  // namespace halvoro::ui
