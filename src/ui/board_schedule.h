#pragma once
// The schedule block in the middle of the main row (the zmanim, the services and the classes, each
// a titled card) and the time table inside each card.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "src/config/enums.h"
#include "src/data/display_data.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

struct ScheduleTitles {
  std::string_view zmanim, services, classes, heading;
};
ScheduleTitles schedule_titles(config::DisplayLanguage language);

// The palette inside the inset of the framed themes: primary text takes the inset text colour.
BoardPalette inset_palette(const BoardPalette& palette);

void schedule_block(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                    config::DisplayLanguage language);
void list_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows);
void inset_list_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title,
                     std::span<const data::TimeRow> rows);
void section_heading(kit::Ui& ui, const BoardPalette& palette, std::string_view title);

// [SECTION] Time tables

float widest_time_width(const kit::Ui& ui, std::span<const data::TimeRow> rows, float size);
float widest_label_width(const kit::Ui& ui, std::span<const data::TimeRow> rows, float size);

// The table's one text size for an area of `width` × `height` holding `n` rows, given the widest
// time and the widest label at a size.
using WidestAtSize = std::function<float(float size)>;
float time_table_size(float width, float height, std::size_t n, float s, const WidestAtSize& times,
                      const WidestAtSize& labels);

// How a table of rows is set in an area: one text size, the rows' spans and the columns.
struct TimeTableLayout {
  float size = 0;
  float row_height = 0;
  std::vector<kit::Rect> rows;  // full width, top to bottom
  float time_right = 0;         // the times end here
  float label_left = 0;         // Latin labels start here
  float label_right = 0;        // Hebrew labels end here
};
TimeTableLayout time_table_layout(const kit::Ui& ui, kit::Rect area, std::span<const data::TimeRow> rows, float s);

// Takes the whole remaining area of `ui` and draws the rows there; nothing for no rows.
void time_table(kit::Ui& ui, const BoardPalette& palette, std::span<const data::TimeRow> rows);

}  // namespace halvoro::ui
