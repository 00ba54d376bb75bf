#include <gtest/gtest.h>

#include "src/base/siphash.h"
#include "src/text/bidi.h"
#include "src/ui/board_status.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Color32;
using kit::Rect;
using testing::HeadlessBoard;

// One ticker frame over a bar at (100, 600)-(600, 626), 500 points wide, at s = 1.
struct Ticker {
  HeadlessBoard board;
  BoardViewState view;
  config::BrandingConfig branding;
  std::optional<kit::TextureRef> logo;
  config::ThemePreset theme = config::ThemePreset::classic_dark;

  std::vector<testing::DrawnText> frame(std::string_view text, float dt) {
    board.in_panel([&](kit::Ui& ui) {
      kit::Ui cell = ui.child({{100, 600}, {600, 626}}, std::nullopt, Rect{{100, 600}, {600, 626}});
      board_ticker(cell, BoardPalette::of(theme), view, text, logo, branding, dt);
    });
    return testing::texts_of(board.shapes());
  }
};

TEST(Ticker, FirstFrameStartsAtTheRightEndAndMovesAtNinetyPointsASecond) {
  Ticker t;
  auto texts = t.frame("Announcements", 0.016f);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_FLOAT_EQ(texts[0].rect.left(), 100 + 500 - 90 * 0.016f);
  EXPECT_FLOAT_EQ(texts[0].rect.center().y, 613);
  texts = t.frame("Announcements", 0.016f);
  EXPECT_FLOAT_EQ(texts[0].rect.left(), 100 + 500 - 2 * 1.44f);
  texts = t.frame("Announcements", 0);  // dt 0 stands still
  EXPECT_FLOAT_EQ(texts[0].rect.left(), 100 + 500 - 2 * 1.44f);
}

TEST(Ticker, RestartsOnANewTextAndOncePastTheLeftEdge) {
  Ticker t;
  const std::string text(20, 'x');  // 150 points at 15 with the fake font
  t.frame(text, 1.0f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 410);
  t.frame(text, 1.0f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 320);
  // A changed text jumps back to the right end in the very frame of the change.
  t.frame("other", 1.0f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 410);
  EXPECT_EQ(t.view.ticker_text_hash, hash_text("other"));
  // 410 - 5 × 90 = -40: "other" (37.5 wide) has left the bar, so it restarts.
  t.frame("other", 5.0f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 500);
}

TEST(Ticker, HebrewIsDrawnInReadingOrderWhileTheRestartFollowsTheStoredText) {
  Ticker t;
  const std::string text = "הודעות • Kiddush";
  auto texts = t.frame(text, 0.016f);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, text::visual(text));
  EXPECT_EQ(texts[0].text.rfind("Kiddush", 0), 0u);  // the Latin run stands at the left
  EXPECT_EQ(t.view.ticker_text_hash, hash_text(text));
  // A line break does not make a second row.
  EXPECT_EQ(ticker_display_text("שלום\nעולם"), text::visual("שלום עולם"));
}

TEST(Ticker, AScrollLandingOnZeroDoesNotRestart) {
  Ticker t;
  t.frame("Announcements", 0);
  t.frame("Announcements", 500.0f / 90.0f);
  ASSERT_NEAR(t.view.ticker_offset, 0, 1e-3);
  t.view.ticker_offset = 0;  // exactly on the left edge
  t.frame("Announcements", 0.016f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, -1.44f);
}

TEST(Ticker, KeepsItsPlaceAcrossAConfigurationApply) {
  // The view state outlives a new configuration; the same text keeps moving from where it was.
  config::AppConfig config;
  BoardViewState view;
  HeadlessBoard board;
  const data::DisplayData data = testing::small_day();
  board.ctx.begin_frame();
  render(board.ctx, data, view, {}, RenderContext::of(config), 1.0f);
  const float after_one = view.ticker_offset;
  config::AppConfig applied = config;
  applied.ui.theme = config::ThemePreset::forest;
  applied.ui.language = config::DisplayLanguage::english;
  board.ctx.begin_frame();
  render(board.ctx, data, view, {}, RenderContext::of(applied), 1.0f);
  EXPECT_FLOAT_EQ(view.ticker_offset, after_one - 90);
}

TEST(Ticker, TextIsInReadingOrderInTheThemeColour) {
  const struct {
    config::ThemePreset theme;
    Color32 text, bar;
  } cases[] = {
      {config::ThemePreset::paper_light, Color32::rgb(255, 250, 238), Color32::rgb(27, 47, 53)},
      {config::ThemePreset::classic_dark, Color32::rgb(170, 187, 187), Color32::rgb(7, 27, 33)},
  };
  for (const auto& c : cases) {
    Ticker t;
    t.theme = c.theme;
    const std::string hebrew = "שלום world";
    const auto texts = t.frame(hebrew, 0.016f);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, text::visual(hebrew));
    EXPECT_EQ(texts[0].colour, c.text);
    EXPECT_FLOAT_EQ(texts[0].size, 15);
    const auto rects = testing::shapes_of<kit::RectShape>(t.board.shapes());
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[1].rect, (Rect{{100, 600}, {600, 626}}));
    EXPECT_EQ(rects[1].fill, c.bar);
    EXPECT_FLOAT_EQ(rects[1].rounding, 6);
  }
  Ticker empty;
  EXPECT_TRUE(empty.frame("", 0.016f).empty());  // only the bar
}

TEST(TickerLogo, SizedToTheBarAndPlacedByPosition) {
  const Rect bar{{100, 600}, {600, 626}};
  const struct {
    config::LogoPosition position;
    float height, opacity;
    kit::Vec2 texture;
    std::optional<Rect> rect;
    std::uint8_t alpha;
  } cases[] = {
      // 200 x 100 pixels at height 40 in a 26-point bar: 22 high, 44 wide.
      {config::LogoPosition::left, 40, 0.35f, {200, 100}, Rect{{102, 602}, {146, 624}}, 89},
      {config::LogoPosition::center, 10, 1.0f, {200, 100}, Rect{{340, 608}, {360, 618}}, 255},
      {config::LogoPosition::right, 10, 2.0f, {200, 100}, Rect{{578, 608}, {598, 618}}, 255},
      {config::LogoPosition::center, 10, 0.5f, {200, 0}, Rect{{345, 608}, {355, 618}}, 127},  // no height: square
      {config::LogoPosition::center, 0, 1.0f, {200, 100}, std::nullopt, 0},
      {config::LogoPosition::center, 10, 0.0f, {200, 100}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    config::BrandingConfig branding;
    branding.logo_position = c.position;
    branding.logo_height = c.height;
    branding.logo_opacity = c.opacity;
    const auto placed = ticker_logo_placement(bar, c.texture, branding);
    ASSERT_EQ(placed.has_value(), c.rect.has_value()) << c.height << " " << c.opacity;
    if (!placed) continue;
    EXPECT_EQ(placed->rect, *c.rect);
    EXPECT_EQ(placed->tint, Color32::white_alpha(c.alpha));
  }
}

TEST(TickerLogo, IsDrawnUnderTheText) {
  Ticker t;
  t.logo = kit::TextureRef{reinterpret_cast<void*>(3), {200, 100}};
  t.frame("Announcements", 0.016f);
  const auto& shapes = t.board.shapes();
  std::size_t image = shapes.size(), text = shapes.size();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (std::holds_alternative<kit::ImageShape>(shapes[i].shape)) image = i;
    if (std::holds_alternative<kit::TextShape>(shapes[i].shape)) text = i;
  }
  ASSERT_LT(image, shapes.size());
  EXPECT_LT(image, text);
}

TEST(StatusLine, CentresTheVisualTextInItsCard) {
  for (auto theme : {config::ThemePreset::heritage, config::ThemePreset::steel_blue}) {
    HeadlessBoard board;
    const BoardPalette palette = BoardPalette::of(theme);
    data::DisplayData data;
    data.bottom_status = "משיב הרוח • Welcome";
    const auto& shapes = board.in_panel([&](kit::Ui& ui) {
      kit::Ui cell = ui.child({{0, 600}, {1000, 642}});
      board_status_line(cell, palette, data);
    });
    const auto rects = testing::shapes_of<kit::RectShape>(shapes);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[1].rect, (Rect{{3, 602}, {997, 640}}));
    EXPECT_FLOAT_EQ(rects[1].rounding, palette.heritage ? 0 : 8);
    const auto texts = testing::texts_of(shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, text::visual(data.bottom_status));
    EXPECT_FLOAT_EQ(texts[0].size, 24);
    EXPECT_EQ(texts[0].colour, palette[ROLE_PRIMARY_TEXT]);
    EXPECT_FLOAT_EQ(texts[0].rect.center().x, 500);
    EXPECT_NEAR(texts[0].rect.center().y, 621, 0.5);  // 23.5 points inside for a 24-point line
  }
}

}  // namespace
}  // namespace halvoro::ui
