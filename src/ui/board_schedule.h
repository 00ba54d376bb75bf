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

// The scroll of a table whose rows do not all fit; without a state such rows are cut off.
struct TableScroll {
  std::string_view key;
  RowScrollState* state = nullptr;
  float dt = 0;
  float multiplier = 1;
};

// Where the tables keep their scroll, and the frame's clock; without a view the tables never scroll.
struct ScheduleScroll {
  BoardViewState* view = nullptr;
  float dt = 0;
  float multiplier = 1;
};

void schedule_block(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                    config::DisplayLanguage language, const ScheduleScroll& scroll = {});
void list_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows,
               const TableScroll& scroll);
void inset_list_card(kit::Ui& ui, const BoardPalette& palette, std::string_view title,
                     std::span<const data::TimeRow> rows, const TableScroll& scroll);
// Inner margins of the framed themes' inset and of its cards, whole points scaled with s (16s and
// 12s; 10s and 8s).
struct InsetMargins {
  int block_x, block_y, card_x, card_y;
};
InsetMargins inset_margins(float s);
// The least height of an inset card that shows one row of its table at the smallest size.
float inset_card_min_height(float s, float gap);
void section_heading(kit::Ui& ui, const BoardPalette& palette, std::string_view title);

// [SECTION] Time tables

float widest_time_width(const kit::Ui& ui, std::span<const data::TimeRow> rows, float size);
float widest_label_width(const kit::Ui& ui, std::span<const data::TimeRow> rows, float size);

// The table's one text size for an area of `width` × `height` holding `n` rows, given the widest
// time and the widest label at a size.
using WidestAtSize = std::function<float(float size)>;
float time_table_size(float width, float height, std::size_t n, float s, const WidestAtSize& times,
                      const WidestAtSize& labels);

// The smallest text size of a table, × s. Rows too low for it step through the area instead.
inline constexpr float TIME_TABLE_MIN_SIZE = BOARD_TEXT_FLOOR;
// A card of a scrolling table is given room for this part of a row more than its whole rows; the
// rows are spaced over it, so none stands cut at the area's edge.
inline constexpr float TABLE_SCROLL_SLACK = 0.5f;
// The height of a row at the smallest size.
float time_table_min_row_height(float s);

// How a table of rows is set in an area: one text size, the rows' spans and the columns. When the
// rows are too low for the smallest size, the first `shown` rows fill the area, spaced over it,
// and the others lie below it, to be stepped into view a row at a time (`pitch` apart). Rows
// whose text stands taller than they are share the area's height as far as it goes.
struct TimeTableLayout {
  float size = 0;
  float row_height = 0;
  std::size_t shown = 0;
  float content_height = 0;     // from the area's top to the last row's bottom
  float pitch = 0;              // from a row's top to the next one's
  std::vector<kit::Rect> rows;  // full width, top to bottom
  float time_right = 0;         // the times end here
  float label_left = 0;         // Latin labels start here
  float label_right = 0;        // Hebrew labels end here
};
TimeTableLayout time_table_layout(const kit::Ui& ui, kit::Rect area, std::span<const data::TimeRow> rows, float s);

// Takes the whole remaining area of `ui` and draws the rows there; nothing for no rows.
void time_table(kit::Ui& ui, const BoardPalette& palette, std::span<const data::TimeRow> rows,
                const TableScroll& scroll = {});

}  // namespace halvoro::ui
