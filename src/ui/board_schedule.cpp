#include "src/ui/board_schedule.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/kit/measure.h"
#include "src/ui/board_card.h"
#include "src/ui/panel_scroll.h"

namespace halvoro::ui {

using kit::Align;
using kit::Color32;
using kit::FontId;
using kit::Frame;
using kit::Layout;
using kit::Margin;
using kit::Rect;
using kit::Size;
using kit::Ui;
using kit::Vec2;

namespace {

// Drawing right-aligns only labels with a letter of the Hebrew block; measuring reorders any
// label with Hebrew, presentation forms included.
bool has_hebrew_block(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t c = unicode::next_code_point(s, pos);
    if (c >= 0x0590 && c <= 0x05FF) return true;
  }
  return false;
}

// The size search measures every row at many sizes; its result depends only on the rows' texts,
// the area and the scale (and the fonts, which the kept measures follow), so it is kept across
// frames under a hash of those.
template <typename Measure>
std::pair<float, float> kept_time_table_measures(const Ui& ui, Rect area, std::span<const data::TimeRow> rows,
                                                 float s, Measure measure) {
  SipHasher13 h;
  h.write_str("time table");
  for (const auto& row : rows) {
    h.write_str(row.time_text);
    h.write_str(row.label);
  }
  for (float v : {area.width(), area.height(), s}) h.write(&v, sizeof v);
  const std::uint64_t key = h.finish();
  kit::Context& ctx = ui.ctx();
  const auto size = ctx.kept_measure(key);
  const auto width = ctx.kept_measure(key ^ 1);
  if (size && width) return {*size, *width};
  const auto [f, tw] = measure();
  ctx.keep_measure(key, f);
  ctx.keep_measure(key ^ 1, tw);
  return {f, tw};
}

}  // namespace

ScheduleTitles schedule_titles(config::DisplayLanguage language) {
  if (language == config::DisplayLanguage::english) return {"Zmanim", "Tefillos", "Classes", "Today's Schedule"};
  return {"זמנים", "תפילות", "שיעורים", "לוח היום"};
}

BoardPalette inset_palette(const BoardPalette& palette) {
  BoardPalette inset = palette;
  inset.colours[ROLE_PRIMARY_TEXT] = palette[ROLE_INSET_TEXT];
  return inset;
}

void schedule_block(Ui& ui, const BoardPalette& palette, const data::DisplayData& data,
                    config::DisplayLanguage language, const ScheduleScroll& scroll) {
  const ScheduleTitles titles = schedule_titles(language);
  const auto table_scroll = [&](std::string_view key, RowScrollState BoardViewState::*member) {
    return TableScroll{key, scroll.view ? &(scroll.view->*member) : nullptr, scroll.dt, scroll.multiplier};
  };
  const TableScroll zmanim = table_scroll("zmanim_table", &BoardViewState::zmanim_scroll);
  const TableScroll services = table_scroll("services_table", &BoardViewState::services_scroll);
  const TableScroll classes = table_scroll("classes_table", &BoardViewState::classes_scroll);
  if (palette.heritage) {
    auto cols = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.54f), Size::remainder()});
    list_card(cols[0], palette, titles.zmanim, data.zmanim, zmanim);
    auto right = kit::strip(cols[1], kit::Axis::vertical, {Size::relative(0.6f), Size::remainder()});
    list_card(right[0], palette, titles.services, data.services, services);
    list_card(right[1], palette, titles.classes, data.classes, classes);
    return;
  }
  const Vec2 whole = ui.available_size();
  const BoardPalette inset = inset_palette(palette);
  const float s = board_scale(ui.ctx());
  Frame frame;
  frame.fill = palette[ROLE_INSET_FILL];
  frame.stroke = {1.5f, palette[ROLE_ACCENT].at_percent(55)};
  frame.rounding = 12;
  // The margins scale with the board, so a small screen gives its room to the tables.
  const InsetMargins m = inset_margins(s);
  frame.inner = Margin::symmetric(m.block_x, m.block_y);
  frame.outer = Margin::same(3);
  frame.show(ui, [&](Ui& inside) {
    // Fills the cell: both margins of both sides and the 1.5-point stroke on each side.
    inside.set_min_size({std::max(whole.x - static_cast<float>(2 * (m.block_x + 3) + 3), 0.0f),
                         std::max(whole.y - static_cast<float>(2 * (m.block_y + 3) + 3), 0.0f)});
    // On a short main row the heading gives its room to the cards, so that the services and the
    // classes each keep a readable row and a half.
    const float gap = inside.item_spacing().y;
    const bool heading = data.services.empty() || data.classes.empty() ||
                         inside.available_height() >= 30 * s + gap + 2 * inset_card_min_height(s, gap) + gap;
    std::optional<Ui> body;
    if (heading) {
      auto rows = kit::strip(inside, kit::Axis::vertical, {Size::exact(30 * s), Size::remainder()});
      section_heading(rows[0], inset, titles.heading);
      body = rows[1];
    } else {
      body = inside.child(inside.available_rect());
      inside.allocate_rect(inside.available_rect());
    }
    auto cols = kit::strip(*body, kit::Axis::horizontal, {Size::relative(0.57f), Size::remainder()});
    inset_list_card(cols[0], inset, titles.zmanim, data.zmanim, zmanim);
    // The classes card keeps room for one row at the smallest size: on a short main row its third
    // of the column would leave its table no height at all.
    Size services_size = Size::relative(0.67f);
    if (!data.classes.empty()) {
      const float column = cols[1].available_height();
      const float least = inset_card_min_height(s, gap);
      services_size = services_size.at_most(std::max(column - gap - least, 0.0f));
      // The services too keep their row and a half when the column holds both.
      if (!data.services.empty() && column >= 2 * least + gap) services_size = services_size.at_least(least);
    }
    auto right = kit::strip(cols[1], kit::Axis::vertical, {services_size, Size::remainder()});
    inset_list_card(right[0], inset, titles.services, data.services, services);
    inset_list_card(right[1], inset, titles.classes, data.classes, classes);
  });
}

InsetMargins inset_margins(float s) {
  return {kit::whole_points(16 * s), kit::whole_points(12 * s), kit::whole_points(10 * s), kit::whole_points(8 * s)};
}

float inset_card_min_height(float s, float gap) {
  // Outer margin, stroke and inner margin on both sides; the title row; one row of the table.
  return static_cast<float>(2 * (3 + 1 + inset_margins(s).card_y)) + 25 * s + gap +
         (1 + TABLE_SCROLL_SLACK) * time_table_min_row_height(s);
}

void list_card(Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows,
               const TableScroll& scroll) {
  board_card_frame(ui, palette, title, [&](Ui& body) { time_table(body, palette, rows, scroll); });
}

void inset_list_card(Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows,
                     const TableScroll& scroll) {
  const Vec2 whole = ui.available_size();
  const float s = board_scale(ui.ctx());
  Frame frame;
  frame.fill = Color32::premultiplied(0, 0, 0, 22);
  frame.stroke = {1.0f, palette[ROLE_INSET_TEXT].at_percent(14)};
  frame.rounding = 8;
  const InsetMargins m = inset_margins(s);
  frame.inner = Margin::symmetric(m.card_x, m.card_y);
  frame.outer = Margin::same(3);
  frame.show(ui, [&](Ui& inside) {
    // Fills the cell: both margins of both sides and the 1-point stroke on each side.
    inside.set_min_size({std::max(whole.x - static_cast<float>(2 * (m.card_x + 3) + 2), 0.0f),
                         std::max(whole.y - static_cast<float>(2 * (m.card_y + 3) + 2), 0.0f)});
    auto cells = kit::strip(inside, kit::Axis::vertical, {Size::exact(25 * s), Size::remainder()});
    paint_card_title(cells[0], title, palette[ROLE_ACCENT], 15);
    time_table(cells[1], palette, rows, scroll);
  });
}

void section_heading(Ui& ui, const BoardPalette& palette, std::string_view title) {
  const float s = board_scale(ui.ctx());
  auto galley = ui.layout_text(
      kit::LayoutJob::simple(std::string(title), FontId::proportional(18 * s), palette[ROLE_INSET_TEXT]));
  const Rect avail = ui.available_rect();
  const float height = std::max({8 * s, galley->size().y, 2.0f});
  const Rect row_rect = Rect::from_min_size(avail.min, {avail.width(), height});
  Ui row = ui.child(row_rect, Layout::left_to_right(Align::center));
  const Rect dot = row.allocate_exact_size({8 * s, 8 * s});
  row.painter().circle_filled(dot.center(), 3.5f * s, palette[ROLE_ACCENT]);
  row.label(galley);
  const Rect rule = row.allocate_exact_size({row.available_width(), 2});
  row.painter().line({rule.left(), rule.center().y}, {rule.right(), rule.center().y},
                     {1.0f, palette[ROLE_INSET_TEXT].at_percent(18)});
  ui.allocate_rect(row_rect);
}

// [SECTION] Time tables

float widest_time_width(const Ui& ui, std::span<const data::TimeRow> rows, float size) {
  float widest = 0;
  for (const data::TimeRow& row : rows) {
    widest = std::max(widest, kit::text_width(ui, row.time_text, FontId::monospace(size)));
  }
  return widest;
}

float widest_label_width(const Ui& ui, std::span<const data::TimeRow> rows, float size) {
  float widest = 0;
  for (const data::TimeRow& row : rows) {
    // Reordering a label changes none of its advances.
    widest = std::max(widest, kit::text_width(ui, row.label, FontId::proportional(size)));
  }
  return widest;
}

float time_table_size(float width, float height, std::size_t n, float s, const WidestAtSize& times,
                      const WidestAtSize& labels) {
  const float rows = static_cast<float>(n);
  const float usable = height - (rows - 1) * s;
  const float h = std::max(std::max(usable, 1.0f) / rows, 1.0f);
  float f = num::clamp(std::max(usable, 0.0f) / rows - 2 * s, 6 * s, 16.5f * s);
  f = std::min(f, 0.76f * h);
  // Twice: once the times shrink with the text, the labels get more room.
  for (int pass = 0; pass < 2; ++pass) {
    const float tw = times(f);
    const float space = std::max(width - 8 * s - tw - 10 * s - 16 * s, 1.0f);
    const float lw = labels(f);
    if (lw > space) f = std::max(f * space / lw, 4 * s);
  }
  // Never below what a congregant can read from the back: rows that do not fit at this size scroll.
  return std::max(f, TIME_TABLE_MIN_SIZE * s);
}

float time_table_min_row_height(float s) { return TIME_TABLE_MIN_SIZE * s / 0.76f; }

TimeTableLayout time_table_layout(const Ui& ui, Rect area, std::span<const data::TimeRow> rows, float s) {
  TimeTableLayout out;
  if (rows.empty()) return out;
  const std::size_t n = rows.size();
  const float count = static_cast<float>(n);
  const float height = area.height();
  float h = std::max(std::max(height - (count - 1) * s, 1.0f) / count, 1.0f);
  float gap = s;
  std::size_t shown = n;
  const float min_h = time_table_min_row_height(s);
  if (h < min_h) {
    if (count * min_h <= height) {
      // Short by less than the gaps: the rows close up and all of them stand in the area.
      h = min_h;
      gap = n > 1 ? (height - count * min_h) / (count - 1) : 0.0f;
    } else {
      // Rows too low for the smallest size keep at least its height and step into view a row at a
      // time; the whole rows that fit are spaced over the area, so that none stands cut at rest.
      const float fit = std::floor((height + s) / (min_h + s));
      shown = std::clamp<std::size_t>(num::saturating_cast<std::size_t>(fit), 1, n);
      const float whole = static_cast<float>(shown);
      h = std::max((height - (whole - 1) * s) / whole, min_h);
    }
  }
  // What is measured follows from the rows, the area and the scale alone, so it may be kept.
  auto measure = [&] {
    const float size = time_table_size(
        area.width(), height, shown, s, [&](float z) { return widest_time_width(ui, rows, z); },
        [&](float z) { return widest_label_width(ui, rows, z); });
    return std::pair{size, widest_time_width(ui, rows, size)};
  };
  const auto [f, tw] = kept_time_table_measures(ui, area, rows, s, measure);
  out.size = f;
  out.row_height = h;
  out.shown = shown;
  out.pitch = h + gap;
  for (std::size_t i = 0; i < n; ++i) {
    const float top = area.top() + static_cast<float>(i) * out.pitch;
    out.rows.push_back({{area.left(), top}, {area.right(), top + h}});
  }
  out.content_height = out.rows.back().bottom() - area.top();
  out.time_right = area.left() + 16 * s + tw;
  out.label_left = out.time_right + 10 * s;
  out.label_right = area.right() - 8 * s;
  return out;
}

namespace {

void paint_time_rows(const Ui& ui, const BoardPalette& palette, std::span<const data::TimeRow> rows,
                     const TimeTableLayout& layout, float s) {
  kit::Painter painter = ui.painter();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const data::TimeRow& row = rows[i];
    const Rect r = layout.rows[i];
    const Color32 colour = row.is_next ? palette[ROLE_NEXT_TEXT] : palette[ROLE_PRIMARY_TEXT];
    if (row.is_next) {
      painter.rect_filled({{r.left(), r.top() + 0.2f * s}, {r.right(), r.bottom() - 0.2f * s}}, 6, palette[ROLE_NEXT_FILL]);
    }
    const float cy = r.center().y;
    painter.text({layout.time_right, cy}, kit::RIGHT_CENTER, row.time_text, FontId::monospace(layout.size), colour);
    // A label still too wide for its column at the smallest size is cut with "…" in reading order.
    const bool hebrew = has_hebrew_block(row.label);
    kit::LayoutJob job = kit::LayoutJob::truncated(row.label, FontId::proportional(layout.size), colour,
                                                   std::max(layout.label_right - layout.label_left, 1.0f));
    auto label = ui.layout_text(std::move(job));
    const float x = hebrew ? layout.label_right - label->size().x : layout.label_left;
    painter.galley({x, cy - label->size().y / 2}, label);
  }
}

}  // namespace

void time_table(Ui& ui, const BoardPalette& palette, std::span<const data::TimeRow> rows, const TableScroll& scroll) {
  if (rows.empty()) return;
  const float s = board_scale(ui.ctx());
  const Rect area = ui.available_rect();
  TimeTableLayout layout = time_table_layout(ui, area, rows, s);
  ui.allocate_rect(area);
  if (layout.shown == rows.size() || scroll.state == nullptr) {
    if (scroll.state != nullptr) scroll.state->reset();
    paint_time_rows(ui, palette, rows, layout, s);
    return;
  }
  RowScrollState& state = *scroll.state;
  advance_row_scroll(state, rows.size() - layout.shown, layout.pitch, scroll.dt);
  // The rows moved up by the offset, clipped to the area.
  for (Rect& r : layout.rows) r = r.translate({0, -state.offset});
  Ui clipped = ui.child(area, std::nullopt, area);
  paint_time_rows(clipped, palette, rows, layout, s);
}

}  // namespace halvoro::ui
