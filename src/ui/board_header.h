#pragma once
// The header row: the clock, the dates, the week's notices and, in its right-hand column, the
// Hebrew Hayom Yom slot. The heritage theme draws a date card, a painted banner and the slot's
// card; the other themes one framed band with three columns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

void board_header_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                      const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                      float multiplier);

void header_date_card(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data);
void heritage_header_banner(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data);

// The banner's painted shapes for the cell `cell` (each polygon's points in order, and the clock's
// centre and size), so that their geometry can be checked without drawing.
struct BannerGeometry {
  kit::Rect body;
  std::vector<kit::Vec2> left_spire, right_spire, roof;
  kit::Vec2 clock_centre;
  float clock_size = 0;
  kit::Rect segments;
};
BannerGeometry banner_geometry(kit::Rect cell, float s);

// [SECTION] Texts of the columns

// The special day, then the parsha, joined by " • " when both are there.
std::string join_with_bullet(const data::DisplayData& data);

struct HeaderSegment {
  std::string text;  // in logical order: it is cut, then reordered, when it is drawn
  kit::Color32 colour;
  float size = 0;  // wished size before fitting
};
std::vector<HeaderSegment> header_segments(const BoardPalette& palette, const data::DisplayData& data, bool with_countdown,
                                           float s);
// The notices column, from the top of the area down.
void header_segments_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, bool with_countdown,
                         float s);
void caption_label(kit::Ui& ui, const BoardPalette& palette, std::string_view text);
void current_time_block(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, float s);
void header_date_block(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data);
// Both lines in logical order.
void band_date_block(kit::Ui& ui, const std::string& first_line, const std::string& second_line,
                     const data::DisplayData& data, const BoardPalette& palette, float s);

// The first size from `start` down in steps of 2 at which `text` fits `max(width, 10)` on one line;
// the search stops at `floor` or below and the result is never under `floor`.
float fit_first_line_size(const kit::Ui& ui, const std::string& text, float width, float start, float floor);

}  // namespace halvoro::ui
