#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "src/text/bidi.h"
#include "src/ui/fit_text.h"
#include "src/ui/theme.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Rect;
using kit::Ui;
using testing::HeadlessBoard;

TEST(FitText, EntriesSplitAtTheFirstColonAndSkipBlankLines) {
  const struct {
    const char* text;
    std::vector<FitEntry> entries;
  } cases[] = {
      {"a: b: c", {{"a", "b: c"}}},
      {"  Tanya :  ch 29  ", {{"Tanya", "ch 29"}}},
      {": x", {{"", "x"}}},
      {"x:", {{"x", ""}}},
      {"no colon", {{"", "no colon"}}},
      {"one: 1\n\n\n  \ntwo: 2", {{"one", "1"}, {"two", "2"}}},
      {"one: 1\r\ntwo: 2\r\n", {{"one", "1"}, {"two", "2"}}},
      {" \n\t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_entries(c.text), c.entries) << c.text;
}

TEST(FitText, LabelColumnBoundsFollowTheWidth) {
  const struct {
    float width, inner, lower, upper;
  } cases[] = {
      {5, 1, 0.5f, 0.5f},       {11, 1, 0.5f, 0.5f}, {200, 190, 80, 80},
      {400, 390, 90, 160},      {1000, 990, 90, 400},
  };
  for (const auto& c : cases) {
    const FitColumns cols = fit_columns(c.width);
    EXPECT_FLOAT_EQ(cols.inner, c.inner) << c.width;
    EXPECT_FLOAT_EQ(cols.lower, c.lower) << c.width;
    EXPECT_FLOAT_EQ(cols.upper, c.upper) << c.width;
  }
}

TEST(FitText, SizesShrinkTogetherButNotBelowTheirFloors) {
  HeadlessBoard board;
  const auto& fonts = board.ctx.fonts();
  const std::vector<FitEntry> ten(10, FitEntry{"label", "value"});
  const struct {
    float base;
    kit::Vec2 box;
    float label, value;
  } cases[] = {
      {20, {400, 50}, 12, 11},     // rows of 1 point: both stop at their floors
      {6, {400, 5}, 5, 4.5f},      // the fixed floors of small sizes
  };
  for (const auto& c : cases) {
    const FitMetrics m = fit_metrics(fonts, ten, c.base, c.box);
    EXPECT_FLOAT_EQ(m.label_size, c.label) << c.base;
    EXPECT_FLOAT_EQ(m.value_size, c.value) << c.base;
  }
  // Rows taller than the base size needs: the text grows to the largest that fits the row, up to
  // twice the base size, and the value stays 2 below the label.
  const FitMetrics snug = fit_metrics(fonts, {{"a", "b"}}, 14, {400, 16 / 0.88f});
  EXPECT_FLOAT_EQ(snug.label_size, 16);
  EXPECT_FLOAT_EQ(snug.value_size, 14);
  const FitMetrics grown = fit_metrics(fonts, {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}, 14, {400, 115});
  EXPECT_NEAR(grown.label_size, 0.88f * grown.row_height, 0.01f * grown.row_height);
  EXPECT_GT(grown.label_size, 16);
  const FitMetrics roomy = fit_metrics(fonts, {{"a", "b"}}, 14, {400, 100});
  EXPECT_FLOAT_EQ(roomy.label_size, 32);
  EXPECT_FLOAT_EQ(roomy.value_size, 28);
  EXPECT_FLOAT_EQ(roomy.row_height, 100);
  // A value too wide for its column holds the size down until it fits: 40 characters at 14 want
  // 280 of the 300 left of a 90-point label column; at 28 they would want 560.
  const FitMetrics wide = fit_metrics(fonts, {{"a", std::string(40, 'x')}}, 14, {400, 100});
  EXPECT_LE(wide.value_size * 0.5f * 40, wide.value_column + 1e-3f);
  EXPECT_GT(wide.value_size, 14);
  // Shrunk just enough for the row: "Ag" at the label size within 0.88 of the row.
  const FitMetrics tight = fit_metrics(fonts, {{"a", "b"}, {"c", "d"}}, 14, {400, 30});
  EXPECT_LE(tight.label_size, 0.88f * tight.row_height);
  EXPECT_GT(tight.label_size, 0.8f * tight.row_height);
  EXPECT_FLOAT_EQ(2 * tight.row_height + tight.gap, 30);
}

TEST(FitText, RowGapAndColumnsFromTheBaseSizeAndTheLabels) {
  HeadlessBoard board;
  const auto& fonts = board.ctx.fonts();
  const struct {
    float base, gap;
  } gaps[] = {{4, 1}, {10, 2}, {12, 3.96f}, {14, 4.62f}, {30, 6}, {9, 1.8f}};
  for (const auto& g : gaps) EXPECT_FLOAT_EQ(fit_metrics(fonts, {{"", "x"}}, g.base, {400, 400}).gap, g.gap) << g.base;
  // Labels at 16 points are 8 per character: 25 characters want 200, held at 160 on a 400 box.
  const float row = 16 / 0.88f;  // a row that holds the base sizes as they are
  EXPECT_FLOAT_EQ(fit_metrics(fonts, {{std::string(25, 'x'), "v"}}, 14, {400, row}).label_column, 160);
  EXPECT_FLOAT_EQ(fit_metrics(fonts, {{std::string(13, 'x'), "v"}}, 14, {400, row}).label_column, 104);
  const FitMetrics unlabelled = fit_metrics(fonts, {{"", "v"}}, 14, {400, row});
  EXPECT_FLOAT_EQ(unlabelled.label_column, 90);
  EXPECT_FLOAT_EQ(unlabelled.value_column, 300);
}

TEST(FitTextInBox, LabelsStandRightOfTheValuesAndEachScriptKeepsItsSide) {
  HeadlessBoard board({400, 100});
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::steel_blue);
  const std::string text = "חומש: פרשת יתרו\nTanya: ch 29\nplain line\nשורה";
  board.in_panel([&](Ui& ui) { fit_text_in_box(ui, palette, text, 14); });
  const auto texts = testing::texts_of(board.shapes());
  // Label column 90 (the floor), value column 300.
  const struct {
    std::string text;
    float left, right;  // NaN where the other edge decides
    int row;
  } expected[] = {
      {text::visual("פרשת יתרו").str(), NAN, 300, 0}, {text::visual("חומש").str(), NAN, 400, 0},
      {"ch 29", 0, NAN, 1},                        {"Tanya", 310, NAN, 1},
      {"plain line", 0, NAN, 2},                   {text::visual("שורה").str(), NAN, 400, 3},
  };
  const FitMetrics m = fit_metrics(board.ctx.fonts(), fit_entries(text), 14, {400, 100});
  for (const auto& e : expected) {
    const auto* t = testing::find_text(texts, e.text);
    ASSERT_NE(t, nullptr) << e.text;
    if (!std::isnan(e.left)) {
      EXPECT_FLOAT_EQ(t->rect.left(), e.left) << e.text;
    }
    if (!std::isnan(e.right)) {
      EXPECT_FLOAT_EQ(t->rect.right(), e.right) << e.text;
    }
    const float top = e.row * (m.row_height + m.gap);
    EXPECT_FLOAT_EQ(t->rect.center().y, top + m.row_height / 2) << e.text;
    EXPECT_EQ(t->clip, (Rect{{0, top}, {400, top + m.row_height}})) << e.text;
    EXPECT_EQ(t->colour, palette[ROLE_PRIMARY_TEXT]);
  }
  EXPECT_EQ(testing::find_text(texts, "Tanya")->family, bold_family());
  EXPECT_EQ(testing::find_text(texts, "ch 29")->family, kit::FontFamily::proportional());
}

TEST(FitTextInBox, WithASmallestSizeRowsThatDoNotFitScrollThroughEveryLine) {
  // Seven study lines in a box 60 points high: without the floor they would shrink to 4.5 points.
  HeadlessBoard board;
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  std::string text;
  for (int i = 1; i <= 7; ++i) text += "Line " + std::to_string(i) + ": value\n";
  const FitMetrics m = fit_metrics(board.ctx.fonts(), fit_entries(text), 18, {500, 60}, 9);
  EXPECT_GE(m.value_size, 9);
  EXPECT_GE(m.label_size, 9);
  EXPECT_LT(m.shown, 7u);
  // The whole rows in view are spaced over the box, so that none stands cut at its edge.
  const float in_view = static_cast<float>(m.shown) * m.row_height + static_cast<float>(m.shown - 1) * m.gap;
  EXPECT_NEAR(in_view, 60, 1e-3f);
  EXPECT_LT(in_view + m.gap + m.row_height, 60 + 2 * m.row_height);
  EXPECT_NEAR(m.content_height, 7 * m.row_height + 6 * m.gap, 1e-3);
  EXPECT_EQ(fit_metrics(board.ctx.fonts(), fit_entries(text), 18, {500, 60}).shown, 7u);  // no floor: no scroll

  RowScrollState state;
  std::set<std::string> seen;
  for (int frame = 0; frame < 400; ++frame) {
    board.in_panel([&](Ui& ui) {
      Ui box = ui.child({{0, 0}, {500, 60}}, std::nullopt, Rect{{0, 0}, {500, 60}});
      fit_text_in_box(box, palette, text, 18, 9, {"study", &state, 0.1f, 1.0f});
    });
    for (const auto& t : testing::texts_of(board.shapes())) {
      EXPECT_GE(t.size, 9) << t.text;
      if (t.clip.contains(t.rect.center()) && t.rect.top() >= 0 && t.rect.bottom() <= 60) seen.insert(t.text);
    }
  }
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(seen.contains("Line " + std::to_string(i))) << i;
}

TEST(FitTextInBox, BlankTextPaintsAndTakesNothing) {
  HeadlessBoard board({400, 100});
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::heritage);
  Rect before, after;
  board.in_panel([&](Ui& ui) {
    before = ui.available_rect();
    fit_text_in_box(ui, palette, " \n \r\n\t", 14);
    after = ui.available_rect();
  });
  EXPECT_EQ(before, after);
  EXPECT_TRUE(testing::texts_of(board.shapes()).empty());
}

TEST(FitLine, ShrinksToTheWidthThenCutsWithAnEllipsis) {
  HeadlessBoard board;
  const auto& fonts = board.ctx.fonts();
  const kit::FontId font = kit::FontId::proportional(10);
  // 40 characters, 200 points: shrunk by 0.98 × 100 / 200 and not cut.
  auto fits = fit_line_to_width(fonts, std::string(40, 'x'), font, kit::WHITE, kit::Align::min, 100);
  EXPECT_FLOAT_EQ(fits->job.sections.at(0).format.font.size, 4.9f);
  EXPECT_FALSE(fits->elided);
  EXPECT_LE(fits->rect.width(), 100.0f);
  // 400 characters into 10 points: a tenth of the size at most, then the ellipsis.
  auto cut = fit_line_to_width(fonts, std::string(400, 'x'), font, kit::WHITE, kit::Align::max, 10);
  EXPECT_FLOAT_EQ(cut->job.sections.at(0).format.font.size, 1.0f);
  EXPECT_TRUE(cut->elided);
  EXPECT_LE(cut->rect.width(), 10.0f);
  EXPECT_EQ(cut->text().substr(cut->text().size() - 3), "\u2026");
  // A line that fits is left alone.
  auto short_line = fit_line_to_width(fonts, "abc", font, kit::WHITE, kit::Align::min, 100);
  EXPECT_FLOAT_EQ(short_line->job.sections.at(0).format.font.size, 10.0f);
  EXPECT_EQ(short_line->text(), "abc");
  // A Hebrew line is cut in reading order: its first word stays, at the right, and the "…" ends it
  // on the left.
  const std::string hebrew = "חומש " + std::string(60, 'x') + " סוף";
  auto he = fit_line_to_width(fonts, hebrew, font, kit::WHITE, kit::Align::max, 10);
  EXPECT_TRUE(he->elided);
  EXPECT_EQ(he->text().rfind("\u2026", 0), 0u) << he->text();
  EXPECT_TRUE(he->text().ends_with(text::visual("חומש").str())) << he->text();
}

}  // namespace
}  // namespace halvoro::ui
