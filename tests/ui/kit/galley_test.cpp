#include "src/ui/kit/galley.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvoro::ui::kit {
namespace {

// Every character 5 points wide and rows 10 high at size 10.
FontBook fixed_font() {
  FontBook book;
  book.use_fixed_advance(0.5f);
  return book;
}

const FontId F10 = FontId::proportional(10);

struct WrapCase {
  const char* name;
  std::string text;
  float wrap;
  std::string rows;  // rows joined by line breaks
  float width;
};

TEST(Galley, WrapsAtSpacesAndBreaksLongWords) {
  const FontBook fonts = fixed_font();
  const std::vector<WrapCase> cases = {
      {"fits", "abc def", 100, "abc def", 35},
      {"breaks after the space", "abc def", 30, "abc \ndef", 15},
      {"exact fit stays", "abcdef", 30, "abcdef", 30},
      {"long word broken anywhere", "abcdefgh", 20, "abcd\nefgh", 20},
      {"several words per row", "aa bb cc dd", 35, "aa bb \ncc dd", 25},
      {"line breaks start rows", "ab\ncd", 100, "ab\ncd", 10},
      {"carriage return before a break", "ab\r\ncd", 100, "ab\ncd", 10},
      {"empty rows keep their place", "a\n\nb", 100, "a\n\nb", 5},
      {"no wrapping without a width", "a b c d e f g h", INF, "a b c d e f g h", 75},
      {"direction marks take no room", "\u200Fab\u202Bc\u202C", 100, "\u200Fab\u202Bc\u202C", 15},
  };
  for (const auto& c : cases) {
    auto g = layout(fonts, LayoutJob::simple(c.text, F10, WHITE, c.wrap));
    EXPECT_EQ(g->text(), c.rows) << c.name;
    EXPECT_FLOAT_EQ(g->size().x, c.width) << c.name;
    EXPECT_FLOAT_EQ(g->size().y, 10.0f * static_cast<float>(g->rows.size())) << c.name;
  }
}

TEST(Galley, TruncatesWithEllipsis) {
  const FontBook fonts = fixed_font();
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::string shown;
    bool elided;
  };
  const std::vector<Case> cases = {
      {"fits", "abcd", 20, "abcd", false},
      {"cut with ellipsis", "abcdefgh", 20, "abc…", true},
      {"cut before a space drops the space", "ab cdefg", 20, "ab…", true},
      {"second line is left out", "ab\ncd", 100, "ab…", true},
      {"narrower than the ellipsis", "abcdef", 2, "…", true},
  };
  for (const auto& c : cases) {
    auto g = layout(fonts, LayoutJob::truncated(c.text, F10, WHITE, c.width));
    EXPECT_EQ(g->text(), c.shown) << c.name;
    EXPECT_EQ(g->elided, c.elided) << c.name;
    ASSERT_EQ(g->rows.size(), 1u) << c.name;
    if (c.width >= 5) {
      EXPECT_LE(g->size().x, c.width) << c.name;
    }
  }
}

TEST(Galley, RowLimitEndsTheLastKeptRowWithEllipsis) {
  const FontBook fonts = fixed_font();
  LayoutJob job = LayoutJob::simple("aaa bbb ccc ddd", F10, WHITE, 30);  // one word per row
  job.max_rows = 2;
  auto g = layout(fonts, job);
  EXPECT_EQ(g->text(), "aaa \nbbb…");
  EXPECT_TRUE(g->elided);
  EXPECT_FLOAT_EQ(g->size().y, 20);
}

TEST(Galley, AlignsEachRow) {
  const FontBook fonts = fixed_font();
  struct Case {
    Align align;
    float first_x, second_x;
  };
  // Rows "abcd" (20 wide) and "ab" (10 wide).
  for (const auto& c : std::vector<Case>{{Align::min, 0, 0}, {Align::center, 0, 5}, {Align::max, 0, 10}}) {
    LayoutJob job = LayoutJob::simple("abcd\nab", F10, WHITE);
    job.halign = c.align;
    auto g = layout(fonts, job);
    ASSERT_EQ(g->rows.size(), 2u);
    EXPECT_FLOAT_EQ(g->rows[0].rect.left(), c.first_x);
    EXPECT_FLOAT_EQ(g->rows[1].rect.left(), c.second_x);
    EXPECT_FLOAT_EQ(g->rows[1].glyphs[0].x, c.second_x);
    EXPECT_FLOAT_EQ(g->size().x, 20);
  }
}

TEST(Galley, RunsKeepTheirFontsAndColours) {
  const FontBook fonts = fixed_font();
  LayoutJob job;
  job.append("ab", {FontId::proportional(10), WHITE});
  job.append("cd", {FontId{20, FontFamily::named("bold")}, Color32::rgb(9, 9, 9)});
  job.append("\ne", {FontId::proportional(10), WHITE});
  auto g = layout(fonts, job);
  ASSERT_EQ(g->rows.size(), 2u);
  ASSERT_EQ(g->rows[0].glyphs.size(), 4u);
  EXPECT_EQ(g->rows[0].glyphs[2].section, 1u);
  EXPECT_FLOAT_EQ(g->rows[0].glyphs[3].x, 20);  // 5 + 5 + 10
  EXPECT_FLOAT_EQ(g->rows[0].rect.width(), 30);
  EXPECT_FLOAT_EQ(g->rows[0].rect.height(), 20);  // the tallest run
  EXPECT_FLOAT_EQ(g->rows[1].rect.top(), 20);
  EXPECT_FLOAT_EQ(g->size().y, 30);
}

TEST(Galley, EmptyTextHasNoRowsAndNoWidth) {
  const FontBook fonts = fixed_font();
  auto g = layout(fonts, LayoutJob::simple("", F10, WHITE));
  EXPECT_TRUE(g->rows.empty());
  EXPECT_FLOAT_EQ(g->size().x, 0);
}

}  // namespace
}  // namespace halvoro::ui::kit
