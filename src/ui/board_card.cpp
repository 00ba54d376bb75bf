#include "src/ui/board_card.h"

#include <algorithm>

#include "src/text/bidi.h"
#include "src/ui/kit/measure.h"

namespace halvoro::ui {

using kit::Frame;
using kit::Margin;
using kit::Rect;
using kit::Size;
using kit::Ui;
using kit::Vec2;
using kit::whole_points;

CardMeasures card_measures(bool heritage, float s) {
  if (heritage) return {2.0f, 0.0f, 34 * s, Margin::symmetric(whole_points(11 * s), whole_points(8 * s))};
  return {1.25f, 10.0f, 38 * s, Margin::symmetric(whole_points(12 * s), whole_points(9 * s))};
}

Rect accent_bar_rect(Vec2 cell_min, float cell_width, float s) {
  return Rect::from_min_size(cell_min, {std::max(0.32f * cell_width, 48.0f), 3 * s});
}

void board_card_frame(Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title,
                      const kit::AddContents& body) {
  const float s = board_scale(ui.ctx());
  const CardMeasures m = card_measures(palette.heritage, s);
  Frame frame;
  frame.outer = Margin::same(3);
  frame.fill = palette[ROLE_CARD_FILL];
  frame.stroke = {m.stroke_width, palette[ROLE_CARD_STROKE]};
  frame.rounding = m.rounding;
  frame.show(ui, [&](Ui& inside) {
    auto cells = kit::strip(inside, kit::Axis::vertical, {Size::exact(m.title_height), Size::remainder()});
    if (palette.heritage) {
      heritage_title_band(cells[0], palette, title);
    } else {
      card_title_cell(cells[0], palette, title);
    }
    card_body_frame(cells[1], palette, body);
  });
}

void heritage_title_band(Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title) {
  Frame band;
  band.fill = palette[ROLE_TITLE_BAND];
  band.inner = {8, 8, 3, 3};
  band.show(ui, [&](Ui& inside) {
    inside.set_min_size(inside.available_size());  // the band fills the title row edge to edge
    if (!title) return;
    Ui centred = inside.child(inside.available_rect(), kit::Layout::centered_and_justified(kit::Direction::left_to_right));
    board_scaled_label(centred, *title, palette, board_scale(ui.ctx()));
  });
}

void card_title_cell(Ui& ui, const BoardPalette& palette, std::optional<std::string_view> title) {
  if (!title) return;
  const float s = board_scale(ui.ctx());
  const Rect cell = ui.available_rect();
  ui.painter().rect_filled(accent_bar_rect(cell.min, cell.width(), s), 2.0f, palette[ROLE_ACCENT]);
  Frame frame;
  frame.inner = Margin::symmetric(whole_points(12 * s), whole_points(6 * s));
  frame.show(ui, [&](Ui& inside) {
    inside.set_min_size(inside.available_size());
    paint_card_title(inside, *title, palette.dark ? palette[ROLE_PRIMARY_TEXT] : palette[ROLE_TITLE_BAND], 17);
  });
}

void paint_card_title(Ui& ui, std::string_view text, kit::Color32 colour, float size) {
  const Rect r = ui.max_rect();
  const float s = board_scale(ui.ctx());
  // A title longer than its row is cut with "…" in reading order (a Hebrew one keeps its start).
  auto galley = ui.layout_text(
      kit::LayoutJob::truncated(std::string(text), kit::FontId::proportional(size * s), colour, std::max(r.width() - 4, 1.0f)));
  const Vec2 g = galley->size();
  const float x = text::has_hebrew(text) ? r.right() - g.x - 2 : r.left() + 2;
  const float y = r.center().y - g.y / 2;
  ui.painter().galley({x, y}, galley, colour);
}

namespace {
// How far in from the body's edge the card stroke's soft edge may reach, in points.
constexpr float EDGE_BAND = 2.0f;
}  // namespace

void card_body_frame(Ui& ui, const BoardPalette& palette, const kit::AddContents& body) {
  const CardMeasures m = card_measures(palette.heritage, board_scale(ui.ctx()));
  Frame frame;
  const kit::Color32 fill = palette[ROLE_CARD_FILL];
  if (palette.lean_card_bodies && fill.a == 255) {
    // The card's own opaque fill lies under the body already. What the body's fill covered beyond
    // it: the soft inner edge of the card's stroke along the sides and the bottom, and the two lower
    // corners, where the card's rounded outline leaves the square body uncovered. Only those bands
    // are filled again, so the pixels stay those of a whole second fill.
    const Rect cell = ui.available_rect();
    const float band = std::min({EDGE_BAND, cell.width() / 2, cell.height()});
    const float corner = std::min({std::max(m.rounding + EDGE_BAND, band), cell.width() / 2, cell.height()});
    kit::Painter painter = ui.painter();
    painter.rect_filled(Rect{cell.min, {cell.min.x + band, cell.max.y}}, 0, fill);
    painter.rect_filled(Rect{{cell.max.x - band, cell.min.y}, cell.max}, 0, fill);
    painter.rect_filled(Rect{{cell.min.x + band, cell.max.y - band}, {cell.max.x - band, cell.max.y}}, 0, fill);
    if (m.rounding > 0) {
      painter.rect_filled(Rect{{cell.min.x + band, cell.max.y - corner}, {cell.min.x + corner, cell.max.y - band}}, 0, fill);
      painter.rect_filled(Rect{{cell.max.x - corner, cell.max.y - corner}, {cell.max.x - band, cell.max.y - band}}, 0, fill);
    }
  } else {
    frame.fill = fill;
  }
  frame.inner = m.body_margin;
  frame.show(ui, [&](Ui& inside) {
    inside.set_min_size(inside.available_size());
    body(inside);
  });
}

void board_scaled_label(Ui& ui, std::string_view text, const BoardPalette& palette, float s) {
  ui.truncated_label(std::string(text), kit::FontId::proportional(19 * s), palette[ROLE_TITLE_TEXT]);
}

}  // namespace halvoro::ui
