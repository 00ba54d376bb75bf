/*
 * Draws cards on a headless board and reads the recorded shapes back, checking position, colour
 * and text; card_measures() and accent_bar_rect() are checked directly. Drawn cards cover the same
 * 400 by 300 area at scale 1, so the expected numbers add up from a 3-point inset, the border
 * width, the title row height and the margins. Text widths are exact because the fake font makes
 * every character half its size wide. The shape list belongs to the board, so the board must
 * outlive its use.
 */
#include <gtest/gtest.h>

#include "src/text/bidi.h"
#include "src/ui/board_card.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Margin;
using kit::Rect;
using kit::RectShape;
using testing::HeadlessBoard;

TEST(CardMeasures, ScaleTitleRowAndBodyMarginsToWholePoints) {
  const struct {
    bool heritage;
    float s;
    float title;
    // Margins are rounded but the title height is not: at 1.45 the framed row is 38 * 1.45 = 55.1,
    // while margins of 17.4 and 13.05 become 17 and 13.
    Margin body;
  } cases[] = {
      {false, 1.0f, 38, Margin::symmetric(12, 9)},  {true, 1.0f, 34, Margin::symmetric(11, 8)},
      {false, 0.5f, 19, Margin::symmetric(6, 5)},   // 4.5 goes to 5
      {true, 0.5f, 17, Margin::symmetric(6, 4)},    // 5.5 goes to 6
      {false, 1.45f, 55.1f, Margin::symmetric(17, 13)},
  };
  for (const auto& c : cases) {
    const CardMeasures m = card_measures(c.heritage, c.s);
    EXPECT_FLOAT_EQ(m.title_height, c.title) << c.heritage << " " << c.s;
    EXPECT_EQ(m.body_margin, c.body) << c.heritage << " " << c.s;
    // Border width and corner radius depend on the style alone; the scale changes neither.
    EXPECT_FLOAT_EQ(m.stroke_width, c.heritage ? 2.0f : 1.25f);
    EXPECT_FLOAT_EQ(m.rounding, c.heritage ? 0.0f : 10.0f);
  }
}

TEST(CardMeasures, AccentBarIsAThirdOfTheRowButAtLeast48Points) {
  // A row of 100 is too narrow for its share, so the bar takes the minimum and runs from 10 to 58.
  // At 400 the bar is 128, or 0.32 of the row. The height of 3 does scale.
  EXPECT_EQ(accent_bar_rect({10, 20}, 100, 1), (Rect{{10, 20}, {58, 23}}));
  EXPECT_EQ(accent_bar_rect({0, 0}, 400, 1), (Rect{{0, 0}, {128, 3}}));
  EXPECT_EQ(accent_bar_rect({0, 0}, 100, 0.5f), (Rect{{0, 0}, {48, 1.5f}}));  // 48 does not scale
}

// A card over (100,100)-(500,400) at s = 1; returns the frame's shapes.
const kit::ShapeList& draw_card(HeadlessBoard& board, const BoardPalette& palette, std::optional<std::string_view> title) {
  return board.in_panel([&](kit::Ui& ui) {
    kit::Ui area = ui.child({{100, 100}, {500, 400}});
    // The body draws nothing, so any text found in the shapes is the title.
    board_card_frame(area, palette, title, [](kit::Ui&) {});
  });
}

TEST(BoardCard, FramedTitleSitsTwoPointsInFromTheSideItsScriptStartsOn) {
  // Card content (104.25, 104.25)-(495.75, 395.75); title area inside 12 by 6 points of margin.
  const struct {
    const char* title;
    // The expected left edge of the text. At size 17 a character is 8.5 wide, so the five Hebrew
    // letters take 42.5 and start at 483.75 - 42.5 - 2 = 439.25; the mixed title has 11 characters
    // and takes 93.5.
    float x;
  } cases[] = {
      {"Zmanim", 116.25f + 2},                  // 6 characters, 51 points wide
      {"זמנים", 483.75f - 42.5f - 2},           // 5 characters, right-aligned
      {"Shabbat שבת", 483.75f - 93.5f - 2},     // any Hebrew letter right-aligns
  };
  for (const auto& c : cases) {
    HeadlessBoard board;
    const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
    const auto texts = testing::texts_of(draw_card(board, palette, c.title));
    ASSERT_EQ(texts.size(), 1u) << c.title;
    EXPECT_FLOAT_EQ(texts[0].rect.left(), c.x) << c.title;
    // The title row is 38 high, from 104.25 to 142.25; 6 points of margin on each side leave
    // 110.25 to 136.25.
    EXPECT_FLOAT_EQ(texts[0].rect.center().y, (110.25f + 136.25f) / 2) << c.title;
    EXPECT_FLOAT_EQ(texts[0].size, 17);
    EXPECT_EQ(texts[0].colour, palette[ROLE_PRIMARY_TEXT]);
  }
}

TEST(BoardCard, FramedCardHasAccentBarThinBorderAndRoundCorners) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::paper_light);
  const auto& shapes = draw_card(board, palette, "Zmanim");
  const auto rects = testing::shapes_of<RectShape>(shapes);
  ASSERT_GE(rects.size(), 2u);  // the panel's own (empty) frame comes first
  // The border lies 3 points inside the card's area, and its width of 1.25 then puts the content
  // at 104.25.
  EXPECT_EQ(rects[1].rect, (Rect{{103, 103}, {497, 397}}));
  EXPECT_EQ(rects[1].stroke, (kit::Stroke{1.25f, palette[ROLE_CARD_STROKE]}));
  EXPECT_FLOAT_EQ(rects[1].rounding, 10);
  EXPECT_EQ(rects[1].fill, palette[ROLE_CARD_FILL]);
  bool bar = false;
  // The bar is searched for by colour, rounding and place, so the test does not depend on its
  // position in the list. The row is 495.75 - 104.25 = 391.5 wide.
  for (const auto& r : rects) {
    bar |= r.fill == palette[ROLE_ACCENT] && r.rounding == 2 &&
           r.rect == accent_bar_rect({104.25f, 104.25f}, 391.5f, 1);
  }
  EXPECT_TRUE(bar);
  // The light theme draws the title in the band colour.
  const auto texts = testing::texts_of(shapes);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].colour, kit::Color32::rgb(36, 57, 63));

  // Without a title the row stays empty: no bar, no text.
  HeadlessBoard bare;
  const auto& none = draw_card(bare, palette, std::nullopt);
  EXPECT_TRUE(testing::texts_of(none).empty());
  for (const auto& r : testing::shapes_of<RectShape>(none)) EXPECT_NE(r.fill, palette[ROLE_ACCENT]);
}

TEST(BoardCard, HeritageBandFillsTheTitleRowWithTheTitleCentred) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  const auto& shapes = draw_card(board, palette, "Zmanim");
  const auto rects = testing::shapes_of<RectShape>(shapes);
  ASSERT_GE(rects.size(), 2u);  // the panel's own (empty) frame comes first
  EXPECT_EQ(rects[1].rect, (Rect{{103, 103}, {497, 397}}));
  EXPECT_EQ(rects[1].stroke, (kit::Stroke{2.0f, palette[ROLE_CARD_STROKE]}));
  EXPECT_FLOAT_EQ(rects[1].rounding, 0);
  // The band spans the content inside the 2-point border, 105 to 495, and is 34 high, 105 to 139.
  // The title's centre is therefore at 300 and 122.
  bool band = false;
  for (const auto& r : rects) band |= r.fill == palette[ROLE_TITLE_BAND] && r.rect == Rect{{105, 105}, {495, 139}};
  EXPECT_TRUE(band);
  const auto texts = testing::texts_of(shapes);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_FLOAT_EQ(texts[0].size, 19);
  EXPECT_EQ(texts[0].colour, palette[ROLE_TITLE_TEXT]);
  EXPECT_FLOAT_EQ(texts[0].rect.center().x, 300);
  EXPECT_FLOAT_EQ(texts[0].rect.center().y, 122);
}

TEST(BoardCard, LongTitleIsCutWithAnEllipsisInReadingOrderNotWrapped) {
  const std::string title(80, 'x');  // 680 points at 17
  // 13 characters and 60 more make 73, or 620.5 points at size 17, again too wide for the card.
  const std::string hebrew = "שיעורי לימוד " + std::string(60, 'x');
  for (auto theme : {config::ThemePreset::classic_dark, config::ThemePreset::heritage}) {
    for (const std::string& t : {title, hebrew}) {
      HeadlessBoard board;
      const auto texts = testing::texts_of(draw_card(board, BoardPalette::of(theme), t));
      ASSERT_EQ(texts.size(), 1u);
      // One row, cut where it reads on: a Hebrew title keeps its first words.
      EXPECT_NE(texts[0].text.find("\u2026"), std::string::npos) << texts[0].text;
      // Sizes are in bytes and the ellipsis itself takes three, so more than three bytes must have
      // been cut.
      EXPECT_LT(texts[0].text.size(), t.size());
      // In display order the first Hebrew words stand at the right end, so cutting the text after
      // reordering would lose them; the cut has to come first.
      if (t == hebrew) {
        EXPECT_NE(texts[0].text.find(text::visual("שיעורי לימוד").str()), std::string::npos) << texts[0].text;
      }
      EXPECT_GE(texts[0].rect.left(), 103);  // within the card
      EXPECT_LE(texts[0].rect.right(), 497);
    }
  }
}

TEST(BoardCard, BodyRunsInsideTheStyleMargins) {
  for (auto theme : {config::ThemePreset::classic_dark, config::ThemePreset::heritage}) {
    HeadlessBoard board;
    const BoardPalette palette = BoardPalette::of(theme);
    Rect body;
    board.in_panel([&](kit::Ui& ui) {
      kit::Ui area = ui.child({{100, 100}, {500, 400}});
      board_card_frame(area, palette, "T", [&](kit::Ui& b) { body = b.max_rect(); });
    });
    // In both styles the body starts below the title row, after a gap of 5 and the top margin: 105
    // + 34 = 139 for heritage, 104.25 + 38 = 142.25 for the framed card.
    if (palette.heritage) {
      EXPECT_EQ(body, (Rect{{105 + 11, 139 + 5 + 8}, {495 - 11, 395 - 8}}));
    } else {
      EXPECT_EQ(body, (Rect{{104.25f + 12, 142.25f + 5 + 9}, {495.75f - 12, 395.75f - 9}}));
    }
  }
}

}  // namespace
}  // namespace halvoro::ui
