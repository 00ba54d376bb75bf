#include <gtest/gtest.h>

#include "src/text/bidi.h"
#include "src/ui/board_header.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Color32;
using kit::Rect;
using kit::Vec2;
using testing::HeadlessBoard;

TEST(HeaderTexts, JoinsTheSpecialDayBeforeTheParsha) {
  const struct {
    const char* special;
    const char* parsha;
    const char* joined;
  } cases[] = {
      {"ראש השנה לאילנות", "פרשת בשלח", "ראש השנה לאילנות • פרשת בשלח"},
      {"  ראש חודש \n", "", "ראש חודש"},
      {"", " פרשת בשלח", "פרשת בשלח"},
      {" ", "\t", ""},
  };
  for (const auto& c : cases) {
    data::DisplayData d;
    d.special_day_text = c.special;
    d.parsha_text = c.parsha;
    EXPECT_EQ(join_with_bullet(d), c.joined);
  }
}

TEST(HeaderTexts, SegmentsInOrderWithBlankNoticesLeftOut) {
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  data::DisplayData d;
  d.weekday_he = "";  // always the first segment, even empty
  d.mevarchim_text = "  ";
  d.shabbat_ends_text = " מוצאי שבת 5:44 ";
  d.candle_lighting_text = "";
  d.pirkei_avot_text = "פרקי אבות";
  d.upcoming_text = "שבת שירה";
  d.sof_zman_ksh_countdown = 75;

  const auto with = header_segments(palette, d, true, 1.0f);
  ASSERT_EQ(with.size(), 5u);
  EXPECT_EQ(with[0].text, "");
  EXPECT_EQ(with[0].colour, palette[ROLE_INSET_TEXT].at_percent(82));
  EXPECT_FLOAT_EQ(with[0].size, 23);
  EXPECT_EQ(with[1].text, "סזק\"ש בעוד 01:15");
  EXPECT_EQ(with[1].colour, Color32::rgb(255, 105, 92));
  EXPECT_FLOAT_EQ(with[1].size, 22);
  EXPECT_EQ(with[2].text, "מוצאי שבת 5:44");  // trimmed, in logical order (reordered as drawn)
  EXPECT_EQ(with[2].colour, palette[ROLE_INSET_TEXT]);
  EXPECT_EQ(with[3].text, "פרקי אבות");
  EXPECT_EQ(with[4].text, "שבת שירה");
  EXPECT_EQ(with[4].colour, palette[ROLE_ACCENT]);
  EXPECT_FLOAT_EQ(with[4].size, 23);

  // The banner leaves the countdown out; sizes scale with s.
  const auto without = header_segments(palette, d, false, 0.5f);
  ASSERT_EQ(without.size(), 4u);
  EXPECT_FLOAT_EQ(without[3].size, 11.5f);
}

TEST(HeaderTexts, ACutHebrewLineKeepsItsBeginningAndEndsInTheEllipsisOnTheLeft) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  data::DisplayData d;
  d.weekday_he = "יום שני";
  d.upcoming_text = "שבת שירה ט״ו בשבט ראש השנה לאילנות ויום טוב שני";  // far wider than 120 points
  board.in_panel([&](kit::Ui& ui) {
    kit::Ui cell = ui.child({{0, 0}, {120, 100}});
    header_segments_row(cell, palette, d, false, 1.0f);
  });
  const auto texts = testing::texts_of(board.shapes());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, text::visual("יום שני").str());  // fits: simply reordered
  const std::string& cut = texts[1].text;
  // Read right to left, the line starts with its first words; the "…" stands at its left end.
  EXPECT_EQ(cut.rfind("\u2026", 0), 0u) << cut;
  EXPECT_TRUE(cut.ends_with(text::visual("שבת שירה").str())) << cut;
}

TEST(HeaderTexts, SegmentRowsShareTheHeightWithFloors) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  data::DisplayData d;
  d.weekday_he = "יום שני";
  d.mevarchim_text = "a";
  d.shabbat_ends_text = "b";
  d.candle_lighting_text = "c";
  d.pirkei_avot_text = "d";
  d.upcoming_text = std::string(80, 'u');
  d.sof_zman_ksh_countdown = 5;
  const auto texts = testing::texts_of(board.in_panel([&](kit::Ui& ui) {
    kit::Ui area = ui.child({{0, 0}, {100, 30}});
    header_segments_row(area, palette, d, true, 1.0f);
  }));
  ASSERT_EQ(texts.size(), 7u);
  const float r = (30.0f - 6) / 7;  // seven rows, six 1-point gaps
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_FLOAT_EQ(texts[i].size, 4) << i;  // 0.78 r is below the 4s floor
    EXPECT_NEAR(texts[i].rect.center().y, r / 2 + static_cast<float>(i) * (r + 1), 1e-4) << i;
  }
  EXPECT_EQ(texts[6].text.substr(texts[6].text.size() - 3), "\u2026");  // too wide: cut with "…"
  EXPECT_LE(texts[6].rect.width(), 100);

  // A tall area: each segment at its wished size.
  HeadlessBoard tall;
  const auto roomy = testing::texts_of(tall.in_panel([&](kit::Ui& ui) {
    kit::Ui area = ui.child({{0, 0}, {1000, 700}});
    header_segments_row(area, palette, d, false, 1.0f);
  }));
  ASSERT_EQ(roomy.size(), 6u);
  EXPECT_FLOAT_EQ(roomy[0].size, 23);
  EXPECT_FLOAT_EQ(roomy[1].size, 19);
  EXPECT_FLOAT_EQ(roomy[5].size, 23);
}

TEST(HeaderTexts, FirstLineSizeSearchStopsAtItsFloor) {
  HeadlessBoard board;
  const struct {
    std::size_t chars;
    float width, start, floor, size;
  } cases[] = {
      {20, 200, 46, 16, 20},   // 10 × size fits 200 at 20
      {20, 200, 42, 8, 20},
      {20, 2000, 46, 16, 46},  // fits at once
      {100, 200, 46, 16, 16},  // never fits: the floor
      {100, 200, 42, 8, 8},
      {0, 0, 42, 8, 42},       // an empty line fits
      {2, 5, 42, 8, 10},       // narrower than 10 counts as 10
  };
  board.in_panel([&](kit::Ui& ui) {
    for (const auto& c : cases) {
      EXPECT_FLOAT_EQ(fit_first_line_size(ui, std::string(c.chars, 'x'), c.width, c.start, c.floor), c.size)
          << c.chars << " in " << c.width;
    }
  });
}

TEST(HeritageBanner, ShapesFollowTheCell) {
  const BannerGeometry g = banner_geometry({{0, 0}, {606, 200}}, 1.0f);
  EXPECT_EQ(g.body, (Rect{{3, 3 + 0.72f * 54}, {603, 197}}));
  const float w = 0.78f * 78;
  EXPECT_EQ(g.left_spire, (std::vector<Vec2>{{81 - w, 57}, {81, 3}, {81 + w, 57}}));
  EXPECT_EQ(g.right_spire, (std::vector<Vec2>{{525 - w, 57}, {525, 3}, {525 + w, 57}}));
  EXPECT_EQ(g.roof, (std::vector<Vec2>{{3 + 1.36f * 78, 3}, {603 - 1.36f * 78, 3}, {603 - 1.04f * 78, 3 + 0.72f * 54},
                                       {3 + 1.04f * 78, 3 + 0.72f * 54}}));
  EXPECT_EQ(g.clock_centre, (Vec2{303, 3 + 0.4f * 54}));
  EXPECT_FLOAT_EQ(g.clock_size, 0.72f * 54);
  EXPECT_EQ(g.segments, (Rect{{19, 3 + 0.88f * 54}, {587, 189}}));

  // A row a few points high: crown and spires shrink with the cell, so does the clock.
  const BannerGeometry small = banner_geometry({{0, 0}, {100, 20}}, 1.0f);
  EXPECT_FLOAT_EQ(small.clock_size, 0.72f * 0.31f * 14);
  EXPECT_FLOAT_EQ(small.left_spire[1].x, 3 + 0.16f * 94);
}

TEST(HeritageBanner, PaintsBodySpiresRoofThenClock) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  const data::DisplayData d = testing::small_day();
  const auto& shapes = board.in_panel([&](kit::Ui& ui) {
    kit::Ui cell = ui.child({{0, 0}, {606, 200}}, std::nullopt, Rect{{0, 0}, {606, 200}});
    heritage_header_banner(cell, palette, d);
  });
  ASSERT_GE(shapes.size(), 6u);
  const auto& body = std::get<kit::RectShape>(shapes[1].shape);
  EXPECT_EQ(body.fill, palette[ROLE_INSET_FILL]);
  EXPECT_EQ(std::get<kit::PolygonShape>(shapes[2].shape).fill, palette[ROLE_INSET_FILL]);
  EXPECT_EQ(std::get<kit::PolygonShape>(shapes[3].shape).fill, palette[ROLE_INSET_FILL]);
  EXPECT_EQ(std::get<kit::PolygonShape>(shapes[4].shape).fill, palette[ROLE_TITLE_BAND]);
  const auto texts = testing::texts_of(shapes);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, d.clock_text);  // not reordered
  EXPECT_EQ(texts[0].colour, palette[ROLE_TITLE_TEXT]);
  EXPECT_EQ(texts[0].rect.center(), (Vec2{303, 3 + 0.4f * 54}));
  // The notices below, without the countdown, starting with the Hebrew weekday.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, text::visual(d.weekday_he).str());
  EXPECT_GE(texts[1].rect.top(), 3 + 0.88f * 54);
}

TEST(HeaderBand, FirstTwoColumnsEndInAFaintRule) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  BoardViewState view;
  config::AppConfig config;
  const auto& shapes = board.in_panel([&](kit::Ui& ui) {
    kit::Ui row = ui.child({{0, 0}, {1000, 200}});
    board_header_row(row, palette, testing::small_day(), view, config::DisplayLanguage::hebrew, config.experimental,
                     config.payments, {}, 0, 1);
  });
  const auto rects = testing::shapes_of<kit::RectShape>(shapes);
  ASSERT_GE(rects.size(), 2u);
  EXPECT_EQ(rects[1].fill, palette[ROLE_INSET_FILL]);
  EXPECT_EQ(rects[1].stroke, (kit::Stroke{1.5f, palette[ROLE_ACCENT].at_percent(65)}));
  EXPECT_FLOAT_EQ(rects[1].rounding, 12);
  EXPECT_EQ(rects[1].rect.min, (Vec2{3, 3}));  // the band fills the row
  // ... less its outer margin of 3 on every side, the right and bottom ones included.
  EXPECT_FLOAT_EQ(rects[1].rect.max.x, 997);
  EXPECT_FLOAT_EQ(rects[1].rect.max.y, 197);

  std::vector<kit::LineShape> rules;
  for (const auto& l : testing::shapes_of<kit::LineShape>(shapes))
    if (l.stroke == kit::Stroke{1.0f, palette[ROLE_INSET_TEXT].at_percent(20)}) rules.push_back(l);
  ASSERT_EQ(rules.size(), 2u);
  // Columns of 0.24 and the remainder of the band's 991-point content, 18 points short of its ends.
  EXPECT_FLOAT_EQ(rules[0].a.x, 4.5f + 0.24f * 991 - 1);
  EXPECT_FLOAT_EQ(rules[1].a.x, 4.5f + 991 - 0.27f * 991 - 8 - 1);
  EXPECT_FLOAT_EQ(rules[0].a.y, 4.5f + 18);
  EXPECT_FLOAT_EQ(rules[0].b.y, 195.5f - 18);

  // The dates column: the English weekday upper-cased in the accent colour, on a Hebrew board.
  const auto texts = testing::texts_of(shapes);
  const auto* weekday = testing::find_text(texts, "MONDAY");
  ASSERT_NE(weekday, nullptr);
  EXPECT_EQ(weekday->colour, palette[ROLE_ACCENT]);
  EXPECT_FLOAT_EQ(weekday->size, 14);
  EXPECT_NE(testing::find_text(texts, text::visual("זמן נוכחי").str()), nullptr);
}

TEST(HeaderBand, TheHebrewDateReadsTopDownWhenItWraps) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  const data::DisplayData d = testing::small_day();  // "ט״ו שבט תשפ״ו": 13 characters, 11.5 points each
  const struct {
    float width;
    std::string shown;
  } cases[] = {
      {400, text::visual(d.hebrew_date_text).str()},
      {120, text::visual("ט״ו שבט").str() + " \n" + text::visual("תשפ״ו").str()},
  };
  for (const auto& c : cases) {
    const auto texts = testing::texts_of(board.in_panel([&](kit::Ui& ui) {
      kit::Ui column = ui.child({{0, 0}, {c.width, 300}}, kit::Layout::top_down(kit::Align::center));
      band_date_block(column, "first", d.hebrew_date_text, d, palette, 1);
    }));
    EXPECT_NE(testing::find_text(texts, c.shown), nullptr) << c.width;
  }
}

TEST(HeaderDateCard, TitleIsTheEnglishWeekdayAndTheBodyHasThreeLines) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  const data::DisplayData d = testing::small_day();
  const auto texts = testing::texts_of(board.in_panel([&](kit::Ui& ui) {
    kit::Ui cell = ui.child({{0, 0}, {400, 200}});
    header_date_card(cell, palette, d);
  }));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "Monday");
  EXPECT_FLOAT_EQ(texts[0].size, 19);
  EXPECT_EQ(texts[1].text, text::visual(join_with_bullet(d)).str());
  EXPECT_EQ(texts[2].text, text::visual(d.hebrew_date_text).str());
  EXPECT_EQ(texts[3].text, d.civil_date_text);
  // Body: 200 - 2 × (3 outer + 2 border) - 34 title - 5 gap - 2 × 8 margins = 135 high; three rows
  // 3 apart.
  const float r = (135.0f - 6) / 3;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(texts[i].colour, palette[ROLE_PRIMARY_TEXT]);
  EXPECT_FLOAT_EQ(texts[2].size, std::min(25.0f, 0.78f * r));
  EXPECT_FLOAT_EQ(texts[3].size, std::min(21.0f, 0.78f * r));
  // The first line's 28 characters must fit 400 - 10 - 22 = 368 points: the search goes down from
  // 42 to 26 (364 wide), under the row cap.
  EXPECT_FLOAT_EQ(texts[1].size, 26);
}

}  // namespace
}  // namespace halvoro::ui
