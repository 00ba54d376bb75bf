/*
 * Draws the board's header row in one of two styles, chosen by the palette. The heritage style
 * sets a date card, a banner with a painted roof and clock, and a slot side by side; the other
 * style puts dates, clock and slot in three columns of one framed band. Both build their texts
 * from the same display data through `join_with_bullet` and `header_segments`. Sizes come from the
 * board scale and are then reduced to the room available, so most blocks read the free width or
 * height before they add anything.
 */
#include "src/ui/board_header.h"

#include <algorithm>

#include "src/base/numeric.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/kit/measure.h"
#include "src/ui/board_card.h"
#include "src/ui/board_overlays.h"
#include "src/ui/panels.h"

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

// One column of the band: the body inside an 18 by 14 point margin, and a faint rule down its
// right end for the first two columns.
void band_cell(Ui& ui, const BoardPalette& palette, bool separator, const kit::AddContents& body) {
  // The rule below is placed against the whole column, not against the inset body.
  const Rect cell = ui.max_rect();
  Frame frame;
  frame.inner = {18, 18, 14, 14};
  frame.show(ui, body);
  if (separator) {
    ui.painter().line({cell.right() - 1, cell.top() + 18}, {cell.right() - 1, cell.bottom() - 18},
                      {1.0f, palette[ROLE_INSET_TEXT].at_percent(20)});
  }
}

void header_dates_cell(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  band_cell(ui, palette, true, [&](Ui& body) {
    const float s = board_scale(ui.ctx());
    const std::string first = join_with_bullet(data);
    Ui column = body.child(body.available_rect(), Layout::top_down(Align::center));
    band_date_block(column, first, data.hebrew_date_text, data, palette, s);
    // Asks for the room left in the column, so a day with short texts does not shrink the cell;
    // the other two cells do the same.
    body.set_min_size(body.available_size());
  });
}

void header_clock_cell(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  band_cell(ui, palette, true, [&](Ui& body) {
    const float s = board_scale(ui.ctx());
    Ui column = body.child(body.available_rect(), Layout::top_down(Align::center).with_cross_justify(true));
    current_time_block(column, palette, data, s);
    body.set_min_size(body.available_size());
  });
}

void header_slot_cell(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                      const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                      float multiplier) {
  // No rule here, as nothing follows the last column.
  band_cell(ui, palette, false, [&](Ui& body) {
    band_header_slot(body, palette, data, view, language, experimental, payments, textures, dt, multiplier);
    body.set_min_size(body.available_size());
  });
}

std::string trimmed(std::string_view s) { return std::string(unicode::trim(s)); }

}  // namespace

void board_header_row(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                      config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                      const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                      float multiplier) {
  if (palette.heritage) {
    // The date card gets 30% and the slot 23% of the width, and the banner takes what is left.
    auto cells = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.3f), Size::remainder(), Size::relative(0.23f)});
    header_date_card(cells[0], palette, data);
    heritage_header_banner(cells[1], palette, data);
    heritage_header_slot(cells[2], palette, data, view, language, experimental, payments, textures, dt, multiplier);
    return;
  }
  const Vec2 whole = ui.available_size();
  Frame band;
  band.fill = palette[ROLE_INSET_FILL];
  // The width of 1.5 on two sides is the 3 subtracted from the minimum size below, and the outer
  // margin of 3 is the 6. Change them together, or the band no longer matches its row.
  band.stroke = {1.5f, palette[ROLE_ACCENT].at_percent(65)};
  band.rounding = 12;
  band.outer = Margin::same(3);
  band.show(ui, [&](Ui& inside) {
    // The band fills the row even when its columns need less room, less its outer margin of 3 on
    // each side; the stroke on both sides is part of the box too, so it comes off as well.
    inside.set_min_size({std::max(whole.x - 6 - 3, 0.0f), std::max(whole.y - 6 - 3, 0.0f)});
    auto cells =
        kit::strip(inside, kit::Axis::horizontal, {Size::relative(0.24f), Size::remainder(), Size::relative(0.27f)});
    header_dates_cell(cells[0], palette, data);
    header_clock_cell(cells[1], palette, data);
    header_slot_cell(cells[2], palette, data, view, language, experimental, payments, textures, dt, multiplier);
  });
}

void header_date_card(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  // The card picks its title style from the palette too, so when `board_header_row` calls this the
  // weekday sits centred in the filled title band.
  board_card_frame(ui, palette, data.weekday_en, [&](Ui& body) { header_date_block(body, palette, data); });
}

// All shapes hang on two lengths: `c`, the height of the spires, and `d`, the distance of each tip
// from its side. Both are capped by the scale and by a share of the cell. With 600 by 100 points
// inside the 3 point inset and a scale of 1, `c` is min(54, 31) = 31 and `d` is min(78, 96) = 78.
BannerGeometry banner_geometry(Rect cell, float s) {
  const float x0 = cell.left() + 3, y0 = cell.top() + 3, x1 = cell.right() - 3, y1 = cell.bottom() - 3;
  const float c = std::min(54 * s, 0.31f * (y1 - y0));
  const float d = std::min(78 * s, 0.16f * (x1 - x0));
  // Less than `d`, so the foot of a spire stays inside the banner's side.
  const float w = 0.78f * d;
  BannerGeometry g;
  // The body starts at 0.72 of `c`, above the feet of the spires at `c`, so they overlap and leave
  // no gap. The roof's lower edge lies on this same line.
  g.body = {{x0, y0 + 0.72f * c}, {x1, y1}};
  g.left_spire = {{x0 + d - w, y0 + c}, {x0 + d, y0}, {x0 + d + w, y0 + c}};
  g.right_spire = {{x1 - d - w, y0 + c}, {x1 - d, y0}, {x1 - d + w, y0 + c}};
  g.roof = {{x0 + 1.36f * d, y0}, {x1 - 1.36f * d, y0}, {x1 - 1.04f * d, y0 + 0.72f * c}, {x0 + 1.04f * d, y0 + 0.72f * c}};
  g.clock_centre = {(x0 + x1) / 2, y0 + 0.4f * c};
  // Capped at the roof's height, 0.72 of `c`: with `c` at 31 the clock is 22.3 points, not 46.
  g.clock_size = std::min(46 * s, 0.72f * c);
  const float sx0 = x0 + 16, sy0 = y0 + 0.88f * c;
  // The maxima keep the far corner from falling before the near one in a very small cell, which
  // would give a negative size.
  g.segments = {{sx0, sy0}, {std::max(x1 - 16, sx0), std::max(y1 - 8, sy0)}};
  return g;
}

void heritage_header_banner(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  const float s = board_scale(ui.ctx());
  const BannerGeometry g = banner_geometry(ui.max_rect(), s);
  kit::Painter painter = ui.painter();
  const Color32 body = palette[ROLE_INSET_FILL];
  painter.rect_filled(g.body, 0, body);
  painter.convex_polygon(g.left_spire, body, {});
  painter.convex_polygon(g.right_spire, body, {});
  // Painted after the spires, because it covers the part of their inner slopes that it crosses;
  // the clock then goes on top of it.
  painter.convex_polygon(g.roof, palette[ROLE_TITLE_BAND], {});
  painter.text(g.clock_centre, kit::CENTER_CENTER, data.clock_text, FontId::proportional(g.clock_size),
               palette[ROLE_TITLE_TEXT]);
  Ui segments = ui.child(g.segments, Layout::top_down());
  // The banner leaves the countdown out; `current_time_block` is the caller that asks for it.
  header_segments_row(segments, palette, data, false, s);
  ui.allocate_rect(ui.max_rect());
}

// The bullet appears only between two texts that are not blank. If one is blank the other stands
// alone, and if both are the result is empty.
std::string join_with_bullet(const data::DisplayData& data) {
  const std::string_view a = unicode::trim(data.special_day_text);
  const std::string_view b = unicode::trim(data.parsha_text);
  if (!a.empty() && !b.empty()) return std::string(a) + " \u2022 " + std::string(b);
  return std::string(a.empty() ? b : a);
}

std::vector<HeaderSegment> header_segments(const BoardPalette& palette, const data::DisplayData& data,
                                           bool with_countdown, float s) {
  std::vector<HeaderSegment> out;
  // Added without a blank check, so the list is never empty; `header_segments_row` divides by its
  // length.
  out.push_back({data.weekday_he, palette[ROLE_INSET_TEXT].at_percent(82), 23 * s});
  if (with_countdown && data.sof_zman_ksh_countdown) {
    out.push_back({"סזק\"ש בעוד " + countdown_clock(*data.sof_zman_ksh_countdown),
                   Color32::rgb(255, 105, 92), 22 * s});
  }
  // The order here is the order on the board. Blank notices are dropped, which leaves taller rows
  // for the rest.
  for (const std::string* notice :
       {&data.mevarchim_text, &data.shabbat_ends_text, &data.candle_lighting_text, &data.pirkei_avot_text}) {
    const std::string t = trimmed(*notice);
    if (!t.empty()) out.push_back({t, palette[ROLE_INSET_TEXT], 19 * s});
  }
  if (const std::string t = trimmed(data.upcoming_text); !t.empty()) {
    out.push_back({t, palette[ROLE_ACCENT], 23 * s});
  }
  return out;
}

// Shares the height equally among the segments. With 100 points, four segments and a scale of 1,
// the gap is 1 and each row is (100 - 3) / 4 = 24.25 points, so text is capped at 0.78 of that,
// about 18.9, even where a segment asks for 23.
void header_segments_row(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, bool with_countdown,
                         float s) {
  const std::vector<HeaderSegment> segments = header_segments(palette, data, with_countdown, s);
  const float n = static_cast<float>(segments.size());
  const float height = ui.available_height();
  const float width = ui.available_width();
  const float g = std::max(s, 0.5f);
  // The spacing must equal the `g` used in the row height, or the rows and gaps no longer add up
  // to the height.
  ui.set_item_spacing({ui.item_spacing().x, g});
  const float r = std::max(std::max(std::max(height, 1.0f) - g * (n - 1), 1.0f) / n, 1.0f);
  for (const HeaderSegment& seg : segments) {
    // The lower bound of 4 points times the scale is applied last, so it wins over the row's cap
    // when rows get very thin.
    const float size = std::max(std::min(seg.size, 0.78f * r), 4 * s);
    ui.label_in_box({std::max(width, 1.0f), r}, seg.text, FontId::proportional(size), seg.colour);
  }
}

void caption_label(Ui& ui, const BoardPalette& palette, std::string_view text) {
  const float s = board_scale(ui.ctx());
  // Laid out before the row is placed, because the row must be as tall as the text or the dot,
  // whichever is taller.
  auto galley = ui.layout_text(kit::LayoutJob::simple(std::string(text), FontId::proportional(13 * s),
                                                      palette[ROLE_INSET_TEXT].at_percent(65)));
  const Rect avail = ui.available_rect();
  const Rect row_rect = Rect::from_min_size(avail.min, {avail.width(), std::max(7 * s, galley->size().y)});
  Ui row = ui.child(row_rect, Layout::left_to_right(Align::center));
  const Rect dot = row.allocate_exact_size({7 * s, 7 * s});
  row.painter().circle_filled(dot.center(), 3.5f * s, palette[ROLE_ACCENT]);
  row.label(galley);
  ui.allocate_rect(row_rect);
}

// The segments come last because they divide whatever height the caption and the clock leave over.
void current_time_block(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, float s) {
  caption_label(ui, palette, "זמן נוכחי");
  // 4% of the free height within 2 to 10 points: 200 gives 8, and 300 would give 12 but is held at
  // 10.
  ui.add_space(num::clamp(0.04f * ui.available_height(), 2.0f, 10.0f));
  ui.label(data.clock_text, FontId::proportional(64 * s), palette[ROLE_INSET_TEXT]);
  header_segments_row(ui, palette, data, true, s);
}

// Steps down by 2 from `start` until the text fits on one line. The last step can pass the floor,
// so the result is raised again: from 23 with a floor of 8 the smallest try is 9, then 7, which
// returns 8. At the floor the text may still be too wide.
float fit_first_line_size(const Ui& ui, const std::string& text, float width, float start, float floor) {
  const float max_width = std::max(width, 10.0f);
  float f = start;
  while (f > floor && kit::text_width_at_size(ui, text, f) > max_width) f -= 2;
  return std::max(f, floor);
}

void header_date_block(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  const float s = board_scale(ui.ctx());
  const std::string first = join_with_bullet(data);
  const std::string second = data.hebrew_date_text;
  const float width = ui.available_width();
  const float height = ui.available_height();
  const float g = std::max(3 * s, 1.0f);
  // Three equal rows with two gaps between them. A height of 126 at a scale of 1 gives a gap of 3
  // and rows of 40, so the text is capped at 31.2 and only the first line, which may start at 42,
  // is affected.
  const float r = std::max(std::max(height - 2 * g, 1.0f) / 3, 1.0f);
  // Fitted to the width first and capped by the row height afterwards, so in a low card the result
  // can be below the fitting floor.
  const float f1 = std::min(fit_first_line_size(ui, first, width, 42 * s, 8 * s), 0.78f * r);
  const float f2 = std::min(25 * s, 0.78f * r);
  const float f3 = std::min(21 * s, 0.78f * r);
  ui.set_item_spacing({ui.item_spacing().x, g});
  Ui column = ui.child(ui.available_rect(), Layout::top_down(Align::center).with_cross_justify(true));
  const Color32 colour = palette[ROLE_PRIMARY_TEXT];
  column.label_in_box({width, r}, first, FontId::proportional(f1), colour);
  column.label_in_box({width, r}, second, FontId::proportional(f2), colour);
  column.label_in_box({width, r}, data.civil_date_text, FontId::proportional(f3), colour);
}

// Both lines in logical order: the first is one row, cut to the width before it is reordered; the
// second may wrap in a narrow column.
void band_date_block(Ui& ui, const std::string& first_line, const std::string& second_line,
                     const data::DisplayData& data, const BoardPalette& palette, float s) {
  const Color32 text = palette[ROLE_INSET_TEXT];
  ui.label(unicode::to_ascii_upper(data.weekday_en), FontId::proportional(14 * s), palette[ROLE_ACCENT]);
  ui.add_space(num::clamp(0.1f * ui.available_height(), 6.0f, 18.0f));
  // The floor is higher than in the date card, 16 against 8 times the scale; a line still too wide
  // at that size is cut by the truncated label.
  const float f1 = fit_first_line_size(ui, first_line, ui.available_width(), 46 * s, 16 * s);
  ui.truncated_label(first_line, FontId::proportional(f1), text);
  ui.add_space(8 * s);
  ui.label(kit::LayoutJob::logical(second_line, FontId::proportional(23 * s), text));
  ui.add_space(3 * s);
  ui.label(data.civil_date_text, FontId::proportional(18 * s), text.at_percent(72));
}

}  // namespace halvoro::ui
