/*
 * Checks the board's geometry, first in its parts and then in whole frames. The pure functions
 * come first: the scale taken from the screen size, the row heights taken from that scale, the
 * choice to show the notes row, and the palette. The later tests render a small day on a headless
 * board and search the recorded shapes for rectangles worked out by hand from the same fractions.
 * A change to a row fraction, gap or margin therefore shows up in both groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "src/ui/render.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Rect;
using kit::RectShape;
using testing::HeadlessBoard;

// The scale is the smaller of width / 1280 and height / 720, held between 0.5 and 1.45. For 1024 x
// 600 that is min(0.8, 0.833) = 0.8; 1920 x 1080 gives 1.5 and is cut to 1.45.
TEST(BoardScale, FollowsTheSmallerRatioWithinItsLimits) {
  const struct {
    kit::Vec2 size;
    float s;
  } cases[] = {
      {{1280, 720}, 1.0f},  {{2560, 1440}, 1.45f}, {{1024, 300}, 0.5f},  // 0.4167 is below the floor
      {{1024, 600}, 0.8f},  {{1920, 1080}, 1.45f}, {{1280, 360}, 0.5f},
      {{1280, 900}, 1.0f},  // the width decides
      {{0, 0}, 0.5f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(board_scale(c.size), c.s) << c.size.x << "x" << c.size.y;
}

// The two rectangles must give different scales for this to prove anything: the full 1920 x 1080
// screen would give 1.45.
TEST(BoardScale, IsTakenFromTheContentRectangleNotTheScreen) {
  kit::Context ctx;
  ctx.set_screen_size({1920, 1080});
  ctx.set_content_rect(Rect{{0, 40}, {1280, 760}});  // safe-area insets leave 1280 x 720
  EXPECT_FLOAT_EQ(board_scale(ctx), 1.0f);
}

// The status and ticker rows take 42 s + 26 s = 68 s off the height first, and the fractions share
// out what is left: at s = 0.8 and h = 592, 592 - 54.4 = 537.6. The fractions depend on the scale
// and on whether the notes row is there. At s = 0.5 and h = 30 the remainder would be -4, and the
// expected heights are those of a remainder of 1.
TEST(BoardRows, HeightsFollowTheScaleAndTheNotesRow) {
  const struct {
    float s, h;
    bool notes;
    float header, main;
    std::optional<float> notes_height;
  } cases[] = {
      {1.0f, 712, false, 0.27f * 644, 0.43f * 644, std::nullopt},
      {1.0f, 712, true, 0.25f * 644, 0.36f * 644, 0.16f * 644},
      {1.45f, 1072, true, 0.25f * (1072 - 98.6f), 0.36f * (1072 - 98.6f), 0.16f * (1072 - 98.6f)},
      {0.8f, 592, true, 0.25f * 537.6f, 0.34f * 537.6f, 0.16f * 537.6f},
      {0.8f, 592, false, 0.27f * 537.6f, 0.40f * 537.6f, std::nullopt},
      // At 0.6 exactly the small-screen fractions hold.
      {0.6f, 500, true, 0.25f * 459.2f, 0.35f * 459.2f, 0.15f * 459.2f},
      {0.6f, 500, false, 0.27f * 459.2f, 0.38f * 459.2f, std::nullopt},
      // Too short for the two bottom rows: the fractional rows still get a positive height.
      {0.5f, 30, true, 0.25f, 0.35f, 0.15f},
      {0.5f, 30, false, 0.27f, 0.38f, std::nullopt},
  };
  for (const auto& c : cases) {
    const BoardRowHeights rows = board_row_heights(c.s, c.h, c.notes);
    EXPECT_NEAR(rows.header, c.header, 1e-3) << c.s << " " << c.h << " " << c.notes;
    EXPECT_NEAR(rows.main, c.main, 1e-3) << c.s << " " << c.h << " " << c.notes;
    // Stops the test on a mismatch, so that both optionals hold a value when they are dereferenced
    // below.
    ASSERT_EQ(rows.notes.has_value(), c.notes_height.has_value());
    if (rows.notes) {
      EXPECT_NEAR(*rows.notes, *c.notes_height, 1e-3);
    }
    EXPECT_FLOAT_EQ(rows.status, 42 * c.s);
    EXPECT_FLOAT_EQ(rows.ticker, 26 * c.s);
  }
}

// The thought flag alone is enough, while the laws need both their flag and some text other than
// white space.
TEST(BoardRows, NotesRowNeedsTheThoughtOrNonBlankLaws) {
  const struct {
    bool thought, laws;
    const char* laws_text;
    bool shown;
  } cases[] = {
      {false, false, "text", false},
      {true, false, "", true},  // shown even with an empty thought
      {false, true, "  \n \r\n", false},
      {false, true, " text ", true},
      {true, true, "", true},
  };
  for (const auto& c : cases) {
    data::DisplayData d;
    d.show_daily_thought_panel = c.thought;
    d.show_laws_and_customs_panel = c.laws;
    d.laws_and_customs = c.laws_text;
    EXPECT_EQ(notes_row_shown(d), c.shown) << c.thought << c.laws << "'" << c.laws_text << "'";
  }
}

// NaN compares false with both limits, so an ordinary clamp could let it through; it has to end at
// the lower limit like any value that is too small.
TEST(BoardRender, ScrollMultiplierIsLimited) {
  EXPECT_FLOAT_EQ(clamp_scroll_multiplier(0.0f), 0.1f);
  EXPECT_FLOAT_EQ(clamp_scroll_multiplier(5.0f), 3.0f);
  EXPECT_FLOAT_EQ(clamp_scroll_multiplier(1.25f), 1.25f);
  EXPECT_FLOAT_EQ(clamp_scroll_multiplier(NAN), 0.1f);
}

TEST(BoardPalette, TakesTheThemeColumnAndFlags) {
  const BoardPalette paper = BoardPalette::of(config::ThemePreset::paper_light);
  EXPECT_EQ(paper[ROLE_BACKGROUND], kit::Color32::rgb(231, 227, 217));
  EXPECT_EQ(paper[ROLE_TICKER_BAR], kit::Color32::rgb(27, 47, 53));
  EXPECT_FALSE(paper.dark);
  EXPECT_FALSE(paper.heritage);
  const BoardPalette heritage = BoardPalette::of(config::ThemePreset::heritage);
  EXPECT_TRUE(heritage.heritage);
  EXPECT_TRUE(heritage.dark);
  EXPECT_EQ(heritage[ROLE_NEXT_TEXT], kit::Color32::rgb(52, 37, 23));
}

// The painted boxes of the heritage cards (2-point border in the card stroke colour).
std::vector<Rect> heritage_cards(const kit::ShapeList& shapes, const BoardPalette& palette) {
  std::vector<Rect> out;
  // The border width is compared exactly, so this finds cards only in frames where the border is
  // drawn at 2 points.
  for (const auto& r : testing::shapes_of<RectShape>(shapes)) {
    if (r.stroke.width == 2.0f && r.stroke.color == palette[ROLE_CARD_STROKE]) out.push_back(r.rect);
  }
  return out;
}

// Edges are sums of float fractions and gaps, so each may be off by a hundredth of a point.
bool has_rect(const std::vector<Rect>& rects, Rect want) {
  for (const Rect& r : rects) {
    if (std::abs(r.min.x - want.min.x) < 0.01f && std::abs(r.min.y - want.min.y) < 0.01f &&
        std::abs(r.max.x - want.max.x) < 0.01f && std::abs(r.max.y - want.max.y) < 0.01f)
      return true;
  }
  return false;
}

TEST(BoardRender, LaysTheRowsAndTheMainRowOutAt1280x720) {
  HeadlessBoard board;
  config::AppConfig config;
  BoardViewState view;
  const data::DisplayData data = testing::small_day();
  board.ctx.begin_frame();
  render(board.ctx, data, view, {}, RenderContext::of(config), 1.0f / 60);
  const auto& shapes = board.shapes();
  // The config keeps its default theme, so the expected colours hold only while that default is
  // heritage.
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);

  // The panel: the background fill over the whole screen, content 4 points in.
  const auto rects = testing::shapes_of<RectShape>(shapes);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].rect, (Rect{{0, 0}, {1280, 720}}));
  EXPECT_EQ(rects[0].fill, palette[ROLE_BACKGROUND]);

  // Y = 712 - 68 = 644: header 0.27 Y, main row 0.43 Y, then 5-point gaps.
  const float main_top = 4 + 0.27f * 644 + 5, main_bottom = main_top + 0.43f * 644;
  // The main row's slots are a quarter of 1272 points each; the schedule takes the rest less two
  // 8-point gaps. Each card lies 3 points inside its cell.
  const auto cards = heritage_cards(shapes, palette);
  // The left slot runs from 4 to 4 + 318 = 322. After an 8-point gap the schedule takes 330 to
  // 950, and the right slot starts at 958.
  EXPECT_TRUE(has_rect(cards, {{4 + 3, main_top + 3}, {322 - 3, main_bottom - 3}})) << "Jewish History";
  EXPECT_TRUE(has_rect(cards, {{958 + 3, main_top + 3}, {1276 - 3, main_bottom - 3}})) << "Hayom Yom";
  // The zmanim card: 54 % of the 620-point schedule cell.
  EXPECT_TRUE(has_rect(cards, {{330 + 3, main_top + 3}, {330 + 0.54f * 620 - 3, main_bottom - 3}})) << "zmanim";

  // The ticker bar fills the last 26 points; the status card sits above it, 2 points in.
  bool ticker = false;
  for (const auto& r : rects) ticker |= r.fill == palette[ROLE_TICKER_BAR] && r.rect == Rect{{4, 690}, {1276, 716}};
  EXPECT_TRUE(ticker);
  bool status = false;
  // Counted up from the ticker's top at 690: a 5-point gap puts the row's bottom at 685, and its
  // height of 42 puts its top at 643. Passing a list of one rectangle to has_rect gives the
  // comparison its tolerance.
  for (const auto& r : rects)
    status |= r.stroke.width == 1.25f && has_rect({r.rect}, {{4 + 3, 643 + 2}, {1276 - 3, 685 - 2}});
  EXPECT_TRUE(status);
}

// The floor during a board frame is 12 times the scale, so 9.6 points at 1024 x 600 and 17.4 at
// 1920 x 1080. Other windows share the same fonts, so a floor left raised would enlarge their
// small texts too; the value of 3 set beforehand must be back after render.
TEST(BoardRender, LaysNoTextBelowTwelveSAndLeavesTheFloorAsItFoundIt) {
  for (kit::Vec2 screen : {kit::Vec2{1024, 600}, kit::Vec2{1280, 720}, kit::Vec2{1920, 1080}}) {
    HeadlessBoard board(screen);
    board.ctx.fonts().set_text_floor(3);  // the settings windows' own
    config::AppConfig config;
    BoardViewState view;
    board.ctx.begin_frame();
    render(board.ctx, testing::small_day(), view, {}, RenderContext::of(config), 1.0f / 60);
    ASSERT_TRUE(board.ctx.fonts().smallest_laid_out().has_value());
    EXPECT_GE(*board.ctx.fonts().smallest_laid_out(), 12 * board_scale(screen) - 1e-4f) << screen.x;
    EXPECT_FLOAT_EQ(board.ctx.fonts().text_floor(), 3);
  }
}

// The opacity is limited to 0 to 1 and the alpha is cut down, not rounded: 0.5 x 255 = 127.5 gives
// 127.
TEST(BoardRender, BackgroundImageIsStretchedAtTheConfiguredOpacity) {
  const struct {
    float opacity;
    std::uint8_t alpha;
  } cases[] = {{0.86f, 219}, {1.5f, 255}, {-1.0f, 0}, {0.5f, 127}};
  for (const auto& c : cases) {
    HeadlessBoard board;
    config::AppConfig config;
    config.branding.background_opacity = c.opacity;
    BoardViewState view;
    BoardTextures textures;
    // The handle is a made-up number, as only the shape's rectangle and tint are looked at. The
    // 4:3 size differs from the panel's proportions, so keeping the picture's own shape would fail
    // the test.
    textures.background = kit::TextureRef{reinterpret_cast<void*>(7), {640, 480}};
    board.ctx.begin_frame();
    render(board.ctx, testing::small_day(), view, textures, RenderContext::of(config), 0);
    const auto images = testing::shapes_of<kit::ImageShape>(board.shapes());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect, (Rect{{4, 4}, {1276, 716}}));
    EXPECT_EQ(images[0].tint, kit::Color32::white_alpha(c.alpha)) << c.opacity;
  }
  // Without the texture the panel shows its fill only.
  HeadlessBoard board;
  config::AppConfig config;
  BoardViewState view;
  board.ctx.begin_frame();
  render(board.ctx, testing::small_day(), view, {}, RenderContext::of(config), 0);
  EXPECT_TRUE(testing::shapes_of<kit::ImageShape>(board.shapes()).empty());
}

TEST(BoardRender, NotesRowTakesItsShareWhenShown) {
  HeadlessBoard board;
  config::AppConfig config;
  BoardViewState view;
  data::DisplayData data = testing::small_day();
  data.show_daily_thought_panel = true;
  board.ctx.begin_frame();
  render(board.ctx, data, view, {}, RenderContext::of(config), 0);
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  // The main row runs from 4 + 161 + 5 = 170 to 401.84, and the notes row from 406.84 to 509.88.
  const float main_top = 4 + 0.25f * 644 + 5, main_bottom = main_top + 0.36f * 644;
  const float notes_top = main_bottom + 5, notes_bottom = notes_top + 0.16f * 644;
  const auto cards = heritage_cards(board.shapes(), palette);
  EXPECT_TRUE(has_rect(cards, {{7, main_top + 3}, {319, main_bottom - 3}}));
  EXPECT_TRUE(has_rect(cards, {{7, notes_top + 3}, {1273, notes_bottom - 3}}));
}

TEST(BoardRender, DrawsInsideTheScreenOnTinyAndOddScreens) {
  // Cells narrower than their margins, rows of a point or less: nothing may be drawn outside the
  // screen and nothing may go wrong under the sanitizers.
  const kit::Vec2 screens[] = {{1, 1}, {60, 40}, {1024, 300}, {300, 1024}, {3000, 200}};
  for (const kit::Vec2 screen : screens) {
    for (std::size_t t = 0; t < THEME_COUNT; ++t) {
      // Walking the themes by index relies on their values running from 0 to THEME_COUNT - 1
      // without a hole.
      const auto theme = static_cast<config::ThemePreset>(t);
      HeadlessBoard board(screen, theme);
      config::AppConfig config;
      config.ui.theme = theme;
      BoardViewState view;
      data::DisplayData data = testing::small_day();
      data.sof_zman_ksh_countdown = 42;
      data.show_daily_thought_panel = true;
      board.ctx.begin_frame();
      // The day offset and test time bring up the test banner, and the countdown set above its own
      // box, so the overlay layers are checked at these sizes as well.
      render(board.ctx, data, view, {}, RenderContext::of(config, 2, data::LocalTime::hms(6, 0)), 0.016f);
      const Rect whole{{0, 0}, screen};
      for (const auto& layer : board.ctx.layers()) {
        for (const auto& shape : layer.shapes) {
          // A clip without a positive area lets nothing through, so where it lies does not matter.
          // The checks look at clips rather than shapes, because a shape may reach past the edge
          // as long as its clip cuts it off.
          if (!shape.clip.is_positive()) continue;
          EXPECT_GE(shape.clip.left(), whole.left() - 0.01f) << screen.x << "x" << screen.y << " " << layer.id;
          EXPECT_GE(shape.clip.top(), whole.top() - 0.01f) << screen.x << "x" << screen.y << " " << layer.id;
          EXPECT_LE(shape.clip.right(), whole.right() + 0.01f) << screen.x << "x" << screen.y << " " << layer.id;
          EXPECT_LE(shape.clip.bottom(), whole.bottom() + 0.01f) << screen.x << "x" << screen.y << " " << layer.id;
        }
      }
    }
  }
}

}  // namespace
}  // namespace halvoro::ui
