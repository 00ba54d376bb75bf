#include "src/ui/board_schedule.h"

#include <algorithm>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/text/measure.h"
#include "src/ui/board_card.h"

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
                    config::DisplayLanguage language) {
  const ScheduleTitles titles = schedule_titles(language);
  if (palette.heritage) {
    auto cols = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.54f), Size::remainder()});
    list_card(cols[0], palette, titles.zmanim, data.zmanim);
    auto right = kit::strip(cols[1], kit::Axis::vertical, {Size::relative(0.6f), Size::remainder()});
    list_card(right[0], palette, titles.services, data.services);
    list_card(right[1], palette, titles.classes, data.classes);
    return;
  }
  const Vec2 whole = ui.available_size();
  const BoardPalette inset = inset_palette(palette);
  const float s = board_scale(ui.ctx());
  Frame frame;
  frame.fill = palette[ROLE_INSET_FILL];
  frame.stroke = {1.5f, palette[ROLE_ACCENT].at_percent(55)};
  frame.rounding = 12;
  frame.inner = {16, 16, 12, 12};
  frame.outer = Margin::same(3);
  frame.show(ui, [&](Ui& inside) {
    // Fills the cell: both margins of both sides and the 1.5-point stroke on each side.
    inside.set_min_size({std::max(whole.x - 38 - 3, 0.0f), std::max(whole.y - 30 - 3, 0.0f)});
    auto rows = kit::strip(inside, kit::Axis::vertical, {Size::exact(30 * s), Size::remainder()});
    section_heading(rows[0], inset, titles.heading);
    auto cols = kit::strip(rows[1], kit::Axis::horizontal, {Size::relative(0.57f), Size::remainder()});
    inset_list_card(cols[0], inset, titles.zmanim, data.zmanim);
    auto right = kit::strip(cols[1], kit::Axis::vertical, {Size::relative(0.67f), Size::remainder()});
    inset_list_card(right[0], inset, titles.services, data.services);
    inset_list_card(right[1], inset, titles.classes, data.classes);
  });
}

void list_card(Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows) {
  board_card_frame(ui, palette, title, [&](Ui& body) { time_table(body, palette, rows); });
}

void inset_list_card(Ui& ui, const BoardPalette& palette, std::string_view title, std::span<const data::TimeRow> rows) {
  const Vec2 whole = ui.available_size();
  const float s = board_scale(ui.ctx());
  Frame frame;
  frame.fill = Color32::premultiplied(0, 0, 0, 22);
  frame.stroke = {1.0f, palette[ROLE_INSET_TEXT].at_percent(14)};
  frame.rounding = 8;
  frame.inner = {10, 10, 8, 8};
  frame.outer = Margin::same(3);
  frame.show(ui, [&](Ui& inside) {
    // Fills the cell: both margins of both sides and the 1-point stroke on each side.
    inside.set_min_size({std::max(whole.x - 26 - 2, 0.0f), std::max(whole.y - 22 - 2, 0.0f)});
    auto cells = kit::strip(inside, kit::Axis::vertical, {Size::exact(25 * s), Size::remainder()});
    paint_card_title(cells[0], title, palette[ROLE_ACCENT], 15);
    time_table(cells[1], palette, rows);
  });
}

void section_heading(Ui& ui, const BoardPalette& palette, std::string_view title) {
  const float s = board_scale(ui.ctx());
  auto galley = ui.layout_text(
      kit::LayoutJob::simple(text::visual(title), FontId::proportional(18 * s), palette[ROLE_INSET_TEXT]));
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
    widest = std::max(widest, text::text_width(ui, row.time_text, FontId::monospace(size)));
  }
  return widest;
}

float widest_label_width(const Ui& ui, std::span<const data::TimeRow> rows, float size) {
  float widest = 0;
  for (const data::TimeRow& row : rows) {
    const std::string label = text::has_hebrew(row.label) ? text::visual(row.label) : row.label;
    widest = std::max(widest, text::text_width(ui, label, FontId::proportional(size)));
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
  return f;
}

TimeTableLayout time_table_layout(const Ui& ui, Rect area, std::span<const data::TimeRow> rows, float s) {
  TimeTableLayout out;
  if (rows.empty()) return out;
  const float n = static_cast<float>(rows.size());
  const float h = std::max(std::max(area.height() - (n - 1) * s, 1.0f) / n, 1.0f);
  auto measure = [&] {
    const float size = time_table_size(
        area.width(), area.height(), rows.size(), s, [&](float z) { return widest_time_width(ui, rows, z); },
        [&](float z) { return widest_label_width(ui, rows, z); });
    return std::pair{size, widest_time_width(ui, rows, size)};
  };
  const auto [f, tw] = kept_time_table_measures(ui, area, rows, s, measure);
  out.size = f;
  out.row_height = h;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const float top = area.top() + static_cast<float>(i) * (h + s);
    out.rows.push_back({{area.left(), top}, {area.right(), top + h}});
  }
  out.time_right = area.left() + 16 * s + tw;
  out.label_left = out.time_right + 10 * s;
  out.label_right = area.right() - 8 * s;
  return out;
}

void time_table(Ui& ui, const BoardPalette& palette, std::span<const data::TimeRow> rows) {
  if (rows.empty()) return;
  const float s = board_scale(ui.ctx());
  const Rect area = ui.available_rect();
  ui.allocate_rect(area);
  const TimeTableLayout layout = time_table_layout(ui, area, rows, s);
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
    if (has_hebrew_block(row.label)) {
      painter.text({layout.label_right, cy}, kit::RIGHT_CENTER, text::visual(row.label),
                   FontId::proportional(layout.size), colour);
    } else {
      painter.text({layout.label_left, cy}, kit::LEFT_CENTER, row.label, FontId::proportional(layout.size), colour);
    }
  }
}

}  // namespace halvoro::ui
