#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/text/bidi.h"
#include "src/ui/board_schedule.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using data::TimeRow;
using kit::Color32;
using kit::Rect;
using testing::HeadlessBoard;

std::vector<TimeRow> rows_of(std::size_t n, std::string label = "Sunrise") {
  return std::vector<TimeRow>(n, TimeRow{"5:05", std::move(label), {}, false});
}

TEST(TimeTable, OneSizeFollowsHeightRowsAndTheWidestLabel) {
  // The fake font: every character is half the size wide, times and labels alike.
  std::vector<TimeRow> long_label = rows_of(10);
  long_label[3].label = std::string(200, 'x');
  std::vector<TimeRow> tall_long = rows_of(2);
  tall_long[0].label = std::string(30, 'x');
  const struct {
    const char* name;
    std::vector<TimeRow> rows;
    float height;
    float size, row_height;
  } cases[] = {
      {"one row in a tall area", rows_of(1), 400, 16.5f, 400},
      // Ten rows of 4.1 points would set the text at 3.1: instead rows of at least 12s (15.79
      // points high) step through the 50 points, which hold three of them whole, spaced over it.
      {"many rows in a short area keep a readable size", rows_of(10), 50, 0.76f * 16, 16},
      {"a label that does not fit stops at the 12s floor", long_label, 50, 12, 16},
      // Short of the room by less than its gaps: the rows close up and all stand in the area.
      {"rows that nearly fit close up", rows_of(3), 3 * 12 / 0.76f + 1, 12, 12 / 0.76f},
      {"an area lower than one row holds one row at the floor", rows_of(5), 3, 12, 12 / 0.76f},
      // 30 characters (247.5 points at 16.5) must fit 300 - 34 - 33 = 233: the whole table shrinks.
      {"a long label shrinks every row", tall_long, 400, 16.5f * 233 / 247.5f, 199.5f},
  };
  for (const auto& c : cases) {
    HeadlessBoard board;
    board.in_panel([&](kit::Ui& ui) {
      const TimeTableLayout t = time_table_layout(ui, {{0, 0}, {300, c.height}}, c.rows, 1.0f);
      EXPECT_NEAR(t.size, c.size, 1e-4) << c.name;
      EXPECT_NEAR(t.row_height, c.row_height, 1e-4) << c.name;
      ASSERT_EQ(t.rows.size(), c.rows.size()) << c.name;
      // Every row whole within the area, or whole below it to be stepped into view.
      const float pitch = t.shown == c.rows.size() && c.rows.size() > 1
                              ? std::min(c.row_height + 1, (c.height - c.row_height) / (c.rows.size() - 1.0f))
                              : c.row_height + 1;
      if (t.shown == c.rows.size()) {
        EXPECT_LE(t.rows.back().bottom(), std::max(c.height, c.row_height) + 1e-3) << c.name;
      }
      EXPECT_NEAR(t.rows.back().top(), static_cast<float>(c.rows.size() - 1) * pitch, 1e-3) << c.name;
      EXPECT_NEAR(t.pitch, pitch, 1e-3) << c.name;
      EXPECT_FLOAT_EQ(t.time_right, 16 + 4 * 0.5f * t.size) << c.name;
      EXPECT_FLOAT_EQ(t.label_left, t.time_right + 10) << c.name;
      EXPECT_FLOAT_EQ(t.label_right, 292) << c.name;
    });
  }
}

TEST(TimeTable, WidthFitRunsTwice) {
  // Labels with a fixed part: after the first shrink the narrower times leave more room, yet the
  // labels still overflow, so the second pass shrinks again (and a third would go on).
  const auto times = [](float f) { return 2 * f; };
  const auto labels = [](float f) { return 20 * f + 50; };
  // At s = 2/3, where the floor (8) does not bind.
  EXPECT_NEAR(time_table_size(300, 400, 2, 2.0f / 3, times, labels), 10.341155f, 1e-4);
  // Labels that fit leave the size alone.
  EXPECT_FLOAT_EQ(time_table_size(300, 400, 2, 1.0f, times, [](float f) { return f; }), 16.5f);
}

TEST(TimeTable, DrawsTimeThenLabelAndHighlightsEveryNextRow) {
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  const std::vector<TimeRow> rows = {
      {"5:05", "Sunrise", {}, false},
      {"12:10", "חצות היום", {}, true},
      {"7:00", "\uFB2A", {}, true},  // a presentation form only: measured reordered, drawn as is
  };
  const auto& shapes = board.in_panel([&](kit::Ui& ui) {
    kit::Ui area = ui.child({{0, 0}, {300, 90}});
    time_table(area, palette, rows);
  });
  // Rows 29.33 high, 1 apart; f = min(clamp(29.33 - 2, 6, 16.5), 0.76 × 29.33) = 16.5.
  const float h = (90.0f - 2) / 3, f = 16.5f;
  std::vector<kit::RectShape> bands;
  for (const auto& r : testing::shapes_of<kit::RectShape>(shapes))
    if (r.fill == palette[ROLE_NEXT_FILL]) bands.push_back(r);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].rect, (Rect{{0, h + 1 + 0.2f}, {300, 2 * h + 1 - 0.2f}}));
  EXPECT_FLOAT_EQ(bands[0].rounding, 6);

  const auto texts = testing::texts_of(shapes);
  ASSERT_EQ(texts.size(), 6u);
  const float tx = 16 + 5 * 0.5f * f;  // the widest time is "12:10"
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(texts[2 * i].rect.right(), tx) << i;
    EXPECT_EQ(texts[2 * i].family, kit::FontFamily::monospace());
    EXPECT_EQ(texts[2 * i + 1].family, kit::FontFamily::proportional());
    EXPECT_FLOAT_EQ(texts[2 * i].rect.center().y, i * (h + 1) + h / 2);
    EXPECT_FLOAT_EQ(texts[2 * i].size, f);
  }
  EXPECT_EQ(texts[0].colour, palette[ROLE_PRIMARY_TEXT]);
  EXPECT_EQ(texts[2].colour, palette[ROLE_NEXT_TEXT]);
  EXPECT_FLOAT_EQ(texts[1].rect.left(), tx + 10);  // Latin: after the time column
  EXPECT_EQ(texts[3].text, text::visual("חצות היום").str());
  EXPECT_FLOAT_EQ(texts[3].rect.right(), 292);  // Hebrew: 8 points before the right edge
  EXPECT_EQ(texts[5].text, "\uFB2A");
  EXPECT_FLOAT_EQ(texts[5].rect.left(), tx + 10);

  HeadlessBoard empty;
  const auto& none = empty.in_panel([&](kit::Ui& ui) { time_table(ui, palette, {}); });
  EXPECT_EQ(none.size(), 1u);  // only the panel's own frame
}

// The classes of the framed themes on the main row of a board with the daily-thought row: the
// area their table receives, the size, and the scroll through all four.
struct ClassesOnTheMainRow {
  HeadlessBoard board;
  kit::Vec2 cell;
  BoardViewState view;
  data::DisplayData day = testing::small_day();
  ClassesOnTheMainRow(kit::Vec2 screen, kit::Vec2 main_cell)
      : board(screen, config::ThemePreset::classic_dark), cell(main_cell) {
    day.classes = {{"8:00 pm", "Class A", {}, false},
                   {"8:30 pm", "Class B", {}, false},
                   {"9:00 pm", "Class C", {}, false},
                   {"9:30 pm", "Class D", {}, false}};
  }
  std::vector<testing::DrawnText> frame(float dt) {
    board.in_panel([&](kit::Ui& ui) {
      kit::Ui c = ui.child(Rect::from_min_size({0, 0}, cell), std::nullopt, Rect::from_min_size({0, 0}, cell));
      schedule_block(c, BoardPalette::of(config::ThemePreset::classic_dark), day, config::DisplayLanguage::english,
                     {&view, dt, 1.0f});
    });
    std::vector<testing::DrawnText> out;
    for (const auto& t : testing::texts_of(board.shapes()))
      if (t.text.rfind("Class ", 0) == 0) out.push_back(t);
    return out;
  }
};

TEST(ScheduleBlock, TheClassesTableGetsItsInsetAreaAndAlwaysOneReadableRow) {
  // 1920×1080 (s = 1.45): the main row is 0.36 × (1072 − 68s) high, the schedule cell 940 wide.
  {
    const float s = 1.45f;
    ClassesOnTheMainRow c({1920, 1080}, {940, 0.36f * (1072 - 68 * s)});
    const auto texts = c.frame(0);
    ASSERT_FALSE(texts.empty());
    // Inset: 3 + 1.5 + 12 on each side, the heading row 30s and a gap (the style's 5); the classes
    // take what the services' 0.67 and a gap leave; their card: 3 + 1 + 8 on each side, the title
    // row 25s and a gap. That leaves 18.5 points, less than one row at the floor: the card keeps
    // room for that row and half the next, and the rest scrolls.
    const float gap = 5;
    const InsetMargins m = inset_margins(s);  // 23, 17; 15, 12
    const float column = c.cell.y - static_cast<float>(2 * (m.block_y + 3) + 3) - 30 * s - gap;
    const float card = column - 0.67f * column - gap;
    ASSERT_LT(card - static_cast<float>(2 * (m.card_y + 3) + 2) - 25 * s - gap, time_table_min_row_height(s));
    EXPECT_NEAR(texts[0].clip.height(), 1.5f * time_table_min_row_height(s), 1e-3);
    EXPECT_GE(texts[0].size, 12 * s);
  }
  // 1280×720 (s = 1): those rules leave the table no height at all; the card keeps room for a row and a half.
  {
    ClassesOnTheMainRow c({1280, 720}, {620, 0.36f * (712 - 68)});
    const auto texts = c.frame(0);
    ASSERT_FALSE(texts.empty());
    EXPECT_NEAR(texts[0].clip.height(), 1.5f * time_table_min_row_height(1), 1e-3);
    EXPECT_GE(texts[0].size, 12);
    EXPECT_TRUE(texts[0].clip.contains(texts[0].rect.center()));
  }
}

TEST(ScheduleBlock, ClassesThatDoNotFitScrollThroughEveryRowAndBack) {
  ClassesOnTheMainRow c({1280, 720}, {620, 0.36f * (712 - 68)});
  std::set<std::string> seen;
  bool glided = false, back_at_top = false;
  for (int i = 0; i < 400; ++i) {
    for (const auto& t : c.frame(0.1f)) {
      EXPECT_GE(t.size, 12);
      if (t.clip.contains(t.rect.min) && t.clip.contains(t.rect.max)) seen.insert(t.text);
    }
    if (c.view.classes_scroll.offset > 0) glided = true;
    if (glided && c.view.classes_scroll.offset == 0) back_at_top = true;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Class A", "Class B", "Class C", "Class D"}));
  EXPECT_TRUE(back_at_top);
}

TEST(ScheduleBlock, TitlesFollowTheLanguage) {
  const ScheduleTitles en = schedule_titles(config::DisplayLanguage::english);
  EXPECT_EQ(en.zmanim, "Zmanim");
  EXPECT_EQ(en.services, "Tefillos");
  EXPECT_EQ(en.classes, "Classes");
  EXPECT_EQ(en.heading, "Today's Schedule");
  const ScheduleTitles he = schedule_titles(config::DisplayLanguage::hebrew);
  EXPECT_EQ(he.zmanim, "זמנים");
  EXPECT_EQ(he.services, "תפילות");
  EXPECT_EQ(he.classes, "שיעורים");
  EXPECT_EQ(he.heading, "לוח היום");
}

TEST(ScheduleBlock, HeritageCardsSplitTheCellInBothLanguages) {
  for (auto language : {config::DisplayLanguage::hebrew, config::DisplayLanguage::english}) {
    HeadlessBoard board;
    const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
    data::DisplayData d = testing::small_day();
    d.services.clear();  // an empty list keeps its card and title
    const auto& shapes = board.in_panel([&](kit::Ui& ui) {
      kit::Ui cell = ui.child({{0, 0}, {600, 300}});
      schedule_block(cell, palette, d, language);
    });
    std::vector<Rect> cards;
    for (const auto& r : testing::shapes_of<kit::RectShape>(shapes))
      if (r.stroke.width == 2.0f) cards.push_back(r.rect);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], (Rect{{3, 3}, {0.54f * 600 - 3, 297}}));                    // zmanim, left
    EXPECT_EQ(cards[1], (Rect{{0.54f * 600 + 8 + 3, 3}, {597, 0.6f * 300 - 3}}));   // services, top right
    EXPECT_EQ(cards[2], (Rect{{0.54f * 600 + 8 + 3, 0.6f * 300 + 5 + 3}, {597, 297}}));
    const auto texts = testing::texts_of(shapes);
    const ScheduleTitles titles = schedule_titles(language);
    EXPECT_NE(testing::find_text(texts, text::visual(titles.services).str()), nullptr);
  }
}

TEST(ScheduleBlock, InsetDrawsOrdinaryRowsInTheInsetTextColour) {
  HeadlessBoard board({640, 360});  // s = 0.5
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::steel_blue);
  const data::DisplayData d = testing::small_day();
  const auto& shapes = board.in_panel([&](kit::Ui& ui) {
    kit::Ui cell = ui.child({{0, 0}, {600, 300}});
    schedule_block(cell, palette, d, config::DisplayLanguage::english);
  });
  const auto rects = testing::shapes_of<kit::RectShape>(shapes);
  ASSERT_GE(rects.size(), 2u);
  EXPECT_EQ(rects[1].fill, palette[ROLE_INSET_FILL]);
  EXPECT_EQ(rects[1].stroke, (kit::Stroke{1.5f, palette[ROLE_ACCENT].at_percent(55)}));
  // The inset fills the cell less its outer margin of 3 on every side.
  EXPECT_EQ(rects[1].rect.min, (kit::Vec2{3, 3}));
  EXPECT_FLOAT_EQ(rects[1].rect.max.x, 597);
  EXPECT_FLOAT_EQ(rects[1].rect.max.y, 297);

  const auto texts = testing::texts_of(shapes);
  const auto* heading = testing::find_text(texts, "Today's Schedule");
  ASSERT_NE(heading, nullptr);
  EXPECT_FLOAT_EQ(heading->size, 9);
  EXPECT_EQ(heading->colour, palette[ROLE_INSET_TEXT]);
  const auto* title = testing::find_text(texts, "Zmanim");
  ASSERT_NE(title, nullptr);
  EXPECT_FLOAT_EQ(title->size, 7.5f);
  EXPECT_EQ(title->colour, palette[ROLE_ACCENT]);
  const auto* ordinary = testing::find_text(texts, "Sunrise");
  ASSERT_NE(ordinary, nullptr);
  EXPECT_EQ(ordinary->colour, palette[ROLE_INSET_TEXT]);
  const auto* next = testing::find_text(texts, "Latest Shema");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->colour, palette[ROLE_NEXT_TEXT]);
  // The zmanim card's title row is 12.5 points high at s = 0.5: the title is centred in it.
  // The inner margins scale: 12s and 8s are 6 and 4. Inset content starts at 3 + 1.5 + 6 = 10.5;
  // heading row 15, gap 5; card content 3 + 1 + 4 in.
  EXPECT_FLOAT_EQ(title->rect.center().y, 10.5f + 15 + 5 + 8 + 12.5f / 2);
}

}  // namespace
}  // namespace halvoro::ui
