/*
 * Draws one frame of the board and works out when the next one is due. The frame first forgets the
 * old repaint requests, turns the theme into a palette and raises the text floor; then the body
 * paints the backdrop and hands each row its cell of a vertical strip. The view state is shared by
 * all rows: panels leave their scroll positions and due times in it. The caller asks for the next
 * due time after the frame, since the requests are cleared at the start of the following one.
 */
#include "src/ui/render.h"

#include <algorithm>

#include "src/base/numeric.h"
#include "src/base/unicode.h"
#include "src/ui/board_header.h"
#include "src/ui/board_overlays.h"
#include "src/ui/board_schedule.h"
#include "src/ui/board_status.h"
#include "src/ui/panel_live_stream.h"
#include "src/ui/panels.h"
#include "src/ui/theme.h"

namespace halvoro::ui {

using kit::Frame;
using kit::Rect;
using kit::Size;
using kit::Ui;
using kit::Vec2;

// The index passed to theme_colour is the Role value, so the theme's table and the Role enum must
// keep the same order. lean_card_bodies keeps its default here; render sets it for the frame.
BoardPalette BoardPalette::of(config::ThemePreset theme) {
  BoardPalette p;
  for (std::size_t role = 0; role < p.colours.size(); ++role) p.colours[role] = theme_colour(role, theme);
  p.heritage = theme == config::ThemePreset::heritage;
  p.dark = theme != config::ThemePreset::paper_light;
  return p;
}

namespace {

// Every scroll state of BoardViewState must be listed in one of these two tables. One left out
// would keep a stale due time across frames and never be counted in next_frame_in.
constexpr AutoScrollState BoardViewState::*SCROLL_STATES[] = {
    &BoardViewState::hayom_yom_he_scroll,     &BoardViewState::hayom_yom_en_scroll,
    &BoardViewState::tehillim_scroll,         &BoardViewState::daily_thought_scroll,
    &BoardViewState::jewish_history_scroll,   &BoardViewState::laws_and_customs_scroll,
    &BoardViewState::mispalelim_scroll_a,     &BoardViewState::mispalelim_scroll_b,
};
constexpr RowScrollState BoardViewState::*ROW_SCROLL_STATES[] = {
    &BoardViewState::daily_study_scroll,
    &BoardViewState::zmanim_scroll,
    &BoardViewState::services_scroll,
    &BoardViewState::classes_scroll,
};

}  // namespace

std::optional<double> BoardViewState::next_frame_in() const {
  // Works on a copy, so asking does not change what the panels requested and can be repeated
  // within a frame.
  RepaintRequest soonest = repaint;
  soonest.request(ticker_due_in);
  for (auto member : SCROLL_STATES) soonest.request((this->*member).due_in);
  for (auto member : ROW_SCROLL_STATES) soonest.request((this->*member).due_in);
  return soonest.after;
}

// Clears the due times only; scroll positions and caches stay. Without this, a panel that is no
// longer drawn would go on asking for frames through its old request.
void BoardViewState::begin_frame() {
  repaint = {};
  ticker_due_in.reset();
  for (auto member : SCROLL_STATES) (this->*member).due_in.reset();
  for (auto member : ROW_SCROLL_STATES) (this->*member).due_in.reset();
}

float board_scale(Vec2 content) {
  // The smaller ratio wins, so a layout designed for 1280 x 720 fits in both directions: 1280 x
  // 540 gives min(1.0, 0.75) = 0.75, and 1920 x 1080 gives 1.5, which is cut to 1.45.
  return num::clamp(std::min(content.x / 1280.0f, content.y / 720.0f), 0.5f, 1.45f);
}

float board_scale(const kit::Context& ctx) { return board_scale(ctx.content_rect().size()); }

float clamp_scroll_multiplier(float multiplier) { return num::clamp(num::fmax(multiplier, 0.1f), 0.1f, 3.0f); }

BoardRowHeights board_row_heights(float s, float height, bool notes_shown) {
  // Status line and ticker have fixed heights, taken off first; the shares below are parts of the
  // rest. With s = 1, height 712 and notes shown, y is 644: header 161, main 231.84, notes 103.04,
  // which leaves 148.12 for the lower row and the gaps. The floor of 1 keeps the heights positive
  // in a tiny panel.
  const float y = std::max(height - 42 * s - 26 * s, 1.0f);
  float m = 0;
  // The shares must add up to less than 1, as the lower row lives on what is left: 23 to 25
  // percent with notes, 30 to 35 percent without.
  if (s <= 0.6f) {
    m = notes_shown ? 0.35f : 0.38f;
  } else if (s < 1.0f) {
    m = notes_shown ? 0.34f : 0.40f;
  } else {
    m = notes_shown ? 0.36f : 0.43f;
  }
  BoardRowHeights out;
  out.header = y * (notes_shown ? 0.25f : 0.27f);
  out.main = y * m;
  if (notes_shown) out.notes = y * (s > 0.6f ? 0.16f : 0.15f);
  out.status = 42 * s;
  out.ticker = 26 * s;
  return out;
}

bool notes_row_shown(const data::DisplayData& data) {
  // The daily thought counts by its switch alone, whereas laws and customs also need text that is
  // more than white space.
  return data.show_daily_thought_panel ||
         (data.show_laws_and_customs_panel && !unicode::trim(data.laws_and_customs).empty());
}

void board_main_row(Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                    config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                    float multiplier) {
  // The side columns take a quarter of the width each and the schedule gets the remainder, about
  // half.
  auto cells = kit::strip(ui, kit::Axis::horizontal, {Size::relative(0.25f), Size::remainder(), Size::relative(0.25f)});
  jewish_history_slot(cells[0], palette, language, payments, textures, data, experimental, view, dt, multiplier);
  schedule_block(cells[1], palette, data, language, {&view, dt, multiplier});
  hayom_yom_en_slot(cells[2], palette, data, view, experimental, payments, textures, dt, multiplier);
}

namespace {

// Paints from back to front: background picture, flash, then the rows.
void board_body(Ui& ui, const data::DisplayData& data, BoardViewState& view, const BoardTextures& textures,
                const RenderContext& render, float dt, const BoardPalette& palette, float multiplier) {
  kit::Context& ctx = ui.ctx();
  const Rect panel = ui.max_rect();
  kit::Painter painter = ui.painter();

  if (textures.background) {
    const float opacity = num::clamp(render.branding.background_opacity, 0.0f, 1.0f);
    const auto a = static_cast<std::uint8_t>(std::min(255, num::saturating_cast<int>(opacity * 255.0f)));
    // The texture coordinates span the whole picture, so it is stretched to the panel whatever its
    // proportions; the white tint changes only its opacity.
    painter.image(*textures.background, panel, {{0, 0}, {1, 1}}, kit::Color32::white_alpha(a));
  }
  // Painted before the rows: their cards cover it, so it shows in the margins and gaps.
  if (render.alerts.sof_zman_ksh_enabled && data.sof_zman_ksh_countdown) {
    painter.rect_filled(panel, 0, flash_colour(ctx.time(), render.alerts.sof_zman_ksh_flash_hz));
    // The colour depends on the time, so a frame is requested for its next change; otherwise the
    // flash would move only when some other panel asked for a repaint.
    view.repaint.request(seconds_to_next_flash(ctx.time(), render.alerts.sof_zman_ksh_flash_hz));
  }
  // The countdown depends on the data alone; the alert setting governs only the flash above.
  if (data.sof_zman_ksh_countdown) {
    ksh_countdown_overlay(ctx, countdown_text(*data.sof_zman_ksh_countdown, render.language));
  }

  const float s = board_scale(ctx);
  const float h = ui.available_height();

  if (auto banner = test_banner_text(render.day_offset, render.time_override)) {
    test_mode_overlay(ctx, *banner, palette);
  }

  // Asked once, and used for both the strip and the drawing below. The two must agree, or each row
  // after the main one would land in its neighbour's cell.
  const bool notes = notes_row_shown(data);
  const BoardRowHeights heights = board_row_heights(s, h, notes);
  std::vector<Size> sizes = {Size::exact(heights.header), Size::exact(heights.main)};
  if (heights.notes) sizes.push_back(Size::exact(*heights.notes));
  // This is the lower row, so the strip has five cells without notes and six with them.
  sizes.push_back(Size::remainder());
  sizes.push_back(Size::exact(heights.status));
  sizes.push_back(Size::exact(heights.ticker));
  auto rows = kit::strip(ui, kit::Axis::vertical, sizes);

  // The rows must be drawn in the order in which their sizes were pushed, because i simply steps
  // through the cells.
  std::size_t i = 0;
  board_header_row(rows[i++], palette, data, view, render.language, render.experimental, render.payments, textures, dt,
                   multiplier);
  board_main_row(rows[i++], palette, data, view, render.language, render.experimental, render.payments, textures, dt,
                 multiplier);
  if (notes) {
    // The same test as in notes_row_shown, so at least one of the two panels is on whenever the
    // row exists.
    const bool laws = data.show_laws_and_customs_panel && !unicode::trim(data.laws_and_customs).empty();
    board_notes_row(rows[i++], palette, data, view, render.language, data.show_daily_thought_panel, laws, dt,
                    multiplier);
  }
  board_lower_row(rows[i++], palette, data, view, render.language, render.payments, textures, dt, multiplier);
  board_status_line(rows[i++], palette, data);
  board_ticker(rows[i++], palette, view, data.ticker_line, textures.logo, render.branding, dt);
}

}  // namespace

void render(kit::Context& ctx, const data::DisplayData& data, BoardViewState& view, const BoardTextures& textures,
            const RenderContext& render, float dt) {
  view.begin_frame();
  BoardPalette palette = BoardPalette::of(render.theme);
  palette.lean_card_bodies = render.savings.lean_card_bodies;
  ctx.set_keep_measures(render.savings.kept_measures);
  ctx.fonts().set_keep_layouts(render.savings.kept_layouts);
  // Limited once here, so all the panels scroll with the same valid factor.
  const float multiplier = clamp_scroll_multiplier(render.scroll_speed_multiplier);
  Frame panel;
  // The window was cleared to this colour already: painting it again would cover the whole screen.
  if (!render.savings.background_cleared) panel.fill = palette[ROLE_BACKGROUND];
  panel.inner = kit::Margin::same(4);
  // The floor holds for the board's frame only; the settings windows drawn after it keep theirs.
  const float outer_floor = ctx.fonts().text_floor();
  // The floor follows the board scale: 12 points at scale 1, 6 at the smallest scale of 0.5.
  ctx.fonts().set_text_floor(BOARD_TEXT_FLOOR * board_scale(ctx));
  kit::central_panel(ctx, panel, [&](Ui& ui) { board_body(ui, data, view, textures, render, dt, palette, multiplier); });
  ctx.fonts().set_text_floor(outer_floor);
  // A live stream that no slot showed in this frame stops here.
  end_inline_video_frame(view.inline_video);
}

}  // namespace halvoro::ui
