/*
 * Draws the board's status line and its running ticker with an optional logo. The ticker keeps its
 * laid-out text and its position in the BoardViewState between frames. Each frame it paints the
 * bar, then the logo, renews the layout if anything it depends on has changed, moves the offset
 * and draws the text on top. The layout has to come before the move, which needs the text's width
 * and direction.
 */
#include "src/ui/board_status.h"

#include <algorithm>
#include <cmath>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"

namespace halvoro::ui {

using kit::Frame;
using kit::Rect;
using kit::Ui;
using kit::Vec2;

void board_status_line(Ui& ui, const BoardPalette& palette, const data::DisplayData& data) {
  Frame card;
  card.outer = {3, 3, 2, 2};
  card.fill = palette[ROLE_CARD_FILL];
  card.stroke = {1.25f, palette[ROLE_CARD_STROKE]};
  card.rounding = palette.heritage ? 0.0f : 8.0f;
  card.inner = {12, 12, 6, 6};
  card.show(ui, [&](Ui& inside) {
    Ui centred = inside.child(inside.available_rect(), kit::Layout::centered_and_justified(kit::Direction::left_to_right));
    status_line_label(centred, data.bottom_status, palette, board_scale(ui.ctx()));
    // The label sits in a child, so the frame's content is stretched here to fill the cell.
    inside.set_min_size(inside.available_size());
  });
}

void status_line_label(Ui& ui, std::string_view text, const BoardPalette& palette, float s) {
  // One line; a text longer than the card is cut with "…" where it reads on, not at the card's edge.
  ui.truncated_label(std::string(text), kit::FontId::proportional(24 * s), palette[ROLE_PRIMARY_TEXT]);
}

text::VisualText ticker_display_text(std::string_view text) {
  std::string line(text);
  // Line breaks become spaces before the reordering, so that the whole text is reordered as one
  // line.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return text::visual(line);
}

bool ticker_right_to_left(std::string_view text) {
  if (!text::has_hebrew(text)) return false;
  std::u32string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next_code_point(text, pos);
    line.push_back(c == U'\n' ? U' ' : c);
  }
  // An odd paragraph level means right to left. The level is taken from the same single line that
  // is drawn, so a Hebrew word alone does not settle the direction.
  return text::bidi_paragraph(line).paragraph_level % 2 == 1;
}

void advance_ticker(BoardViewState& view, std::uint64_t text_hash, float bar_width, float text_width, float dt,
                    bool right_to_left) {
  // The offset runs from the bar's left edge to the text's left edge. With a bar of 800 and a text
  // of 300, right-to-left text moves from -300 to past 800, other text from 800 to below -300;
  // both then start over.
  const float start = right_to_left ? -text_width : bar_width;
  if (!view.ticker_started || text_hash != view.ticker_text_hash) {
    view.ticker_text_hash = text_hash;
    view.ticker_offset = start;
    view.ticker_started = true;
  }
  if (right_to_left) {
    view.ticker_offset += TICKER_PACE * dt;
    if (view.ticker_offset > bar_width) view.ticker_offset = start;
  } else {
    view.ticker_offset -= TICKER_PACE * dt;
    if (text_width + view.ticker_offset < 0) view.ticker_offset = start;
  }
}

std::optional<LogoPlacement> ticker_logo_placement(Rect bar, Vec2 texture_size, const config::BrandingConfig& branding) {
  // Leaves 2 points above and below: a bar 30 high cuts a wished height of 40 to 26. A 200 × 100
  // texture is then drawn 52 wide.
  const float hl = std::min(num::fmax(branding.logo_height, 0.0f), std::max(bar.height() - 4, 0.0f));
  // Written as negated comparisons so that a NaN opacity also gives no logo.
  if (!(hl > 0) || !(branding.logo_opacity > 0)) return std::nullopt;
  const float wl = texture_size.y != 0 ? texture_size.x * hl / texture_size.y : hl;
  float cx = bar.center().x;
  switch (branding.logo_position) {
    case config::LogoPosition::left: cx = bar.left() + 2 + wl / 2; break;
    case config::LogoPosition::center: break;
    case config::LogoPosition::right: cx = bar.right() - 2 - wl / 2; break;
  }
  const float cy = bar.center().y;
  const auto alpha = static_cast<std::uint8_t>(
      std::min(255, num::saturating_cast<int>(std::min(branding.logo_opacity, 1.0f) * 255.0f)));
  return LogoPlacement{{{cx - wl / 2, cy - hl / 2}, {cx + wl / 2, cy + hl / 2}}, kit::Color32::white_alpha(alpha)};
}

void board_ticker(Ui& ui, const BoardPalette& palette, BoardViewState& view, std::string_view text,
                  const std::optional<kit::TextureRef>& logo, const config::BrandingConfig& branding, float dt) {
  const float s = board_scale(ui.ctx());
  const Rect bar = ui.available_rect();
  ui.allocate_rect(bar);
  kit::Painter painter = ui.painter();
  painter.rect_filled(bar, palette.heritage ? 0.0f : 6.0f, palette[ROLE_TICKER_BAR]);

  const std::uint64_t hash = hash_text(text);
  if (logo) {
    if (auto placed = ticker_logo_placement(bar, logo->size, branding)) {
      painter.image(*logo, placed->rect, {{0, 0}, {1, 1}}, placed->tint);
    }
  }
  // The line is laid out in visual order once per text, size and colour; the painter draws only
  // the glyphs inside the bar.
  const kit::Color32 colour = palette.dark ? palette[ROLE_SECONDARY_TEXT] : palette[ROLE_TITLE_TEXT];
  const float size = 15 * s;
  TickerLayout& cache = view.ticker_layout;
  // Sizes are compared in whole tenths of a point, so a tiny change in scale does not force a new
  // layout.
  const auto size_x10 = num::saturating_cast<std::int32_t>(std::round(size * 10));
  const std::uint64_t generation = ui.ctx().fonts().generation();
  const std::uint32_t packed = std::uint32_t{colour.r} << 24 | std::uint32_t{colour.g} << 16 |
                               std::uint32_t{colour.b} << 8 | colour.a;
  if (!cache.galley || cache.text_hash != hash || cache.size_x10 != size_x10 || cache.colour != packed ||
      cache.fonts_generation != generation) {
    // The old width counts only if the text is the same; -1 marks that there is none to compare
    // with.
    const float before = cache.galley && cache.text_hash == hash ? cache.galley->size().x : -1.0f;
    cache.galley = ui.layout_text(kit::LayoutJob::simple(ticker_display_text(text), kit::FontId::proportional(size), colour));
    // The same text laid out anew (new fonts, a new size): a right-to-left line keeps its right
    // end where it was, as a left-to-right one keeps its left end.
    if (before >= 0 && view.ticker_started && view.ticker_text_hash == hash && cache.right_to_left) {
      // The offset belongs to the left edge, so a line that grows by 20 moves 20 to the left and
      // its right end stays put.
      view.ticker_offset -= cache.galley->size().x - before;
    }
    cache.text_hash = hash;
    cache.size_x10 = size_x10;
    cache.colour = packed;
    cache.fonts_generation = generation;
    cache.right_to_left = ticker_right_to_left(text);
  }
  const auto& galley = cache.galley;
  // The hash also tells the scroll when the text is new and must start from its edge again.
  advance_ticker(view, hash, bar.width(), galley->size().x, dt, cache.right_to_left);
  if (!text.empty()) {
    painter.galley({bar.left() + view.ticker_offset, bar.center().y - galley->size().y / 2}, galley);
    view.ticker_due_in = 1.0 / TICKER_PACE;  // a running line moves a point in this time
  }
}

}  // namespace halvoro::ui
