/*
 * Checks how layout() turns a LayoutJob into rows of placed glyphs: wrapping, cutting with an
 * ellipsis, alignment, mixed formats, right-to-left order and the minimum text size. The tests
 * pass a job and a fixed-advance FontBook to layout(), then compare the galley's text, glyph
 * positions and sizes with exact expectations. Text is broken into rows in logical order first and
 * reordered row by row afterwards, so expected strings show drawn order. The text floor and the
 * record of the smallest size are state of the book, which makes the order of calls matter in the
 * test that uses them.
 */
#include "src/ui/kit/galley.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"

namespace halvoro::ui::kit {
namespace {

// Every character 5 points wide and rows 10 high at size 10.
FontBook fixed_font() {
  FontBook book;
  // The advance is a fraction of the font size: 0.5 * 10 gives 5 points, 0.5 * 20 gives 10. No
  // atlas is baked here, so the expected numbers don't depend on a real font's metrics.
  book.use_fixed_advance(0.5f);
  return book;
}

const FontId F10 = FontId::proportional(10);

struct WrapCase {
  const char* name;
  std::string text;
  float wrap;
  std::string rows;  // rows joined by line breaks
  // Width of the widest row, without the space left hanging at a wrap: "abc \ndef" counts 3 * 5 =
  // 15, not 20.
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
      // As the cleaner's rule: every default-ignorable or format character (a text that was not
      // cleaned, such as the owner's ticker, draws no "?" for them).
      {"invisible characters take no room", "a\u034F\u180E\u2061\U000E0041\u115F\u3164\uFFF9b\uFFFB", 100,
       "a\u034F\u180E\u2061\U000E0041\u115F\u3164\uFFF9b\uFFFB", 10},
  };
  for (const auto& c : cases) {
    auto g = layout(fonts, LayoutJob::simple(c.text, F10, WHITE, c.wrap));
    EXPECT_EQ(g->text(), c.rows) << c.name;
    EXPECT_FLOAT_EQ(g->size().x, c.width) << c.name;
    // Empty rows count too: "a\n\nb" has three rows and must be 30 high.
    EXPECT_FLOAT_EQ(g->size().y, 10.0f * static_cast<float>(g->rows.size())) << c.name;
  }
}

TEST(Galley, AHugeTextIsLaidOutOnlyUpToTheCapAtACharacterBoundaryWithOneWarning) {
  const FontBook fonts = fixed_font();
  // Hebrew letters are two bytes: the cap falls inside the last one, which is left out whole.
  std::string huge = "x";
  while (huge.size() < 3 * MAX_LAYOUT_BYTES) huge += "\u05D0";
  // Installed before the first layout, so that a warning given on any of the three passes is
  // counted.
  log::CaptureSink sink;
  for (int i = 0; i < 3; ++i) {
    auto g = layout(fonts, LayoutJob::simple(huge, F10, WHITE));
    // One byte short of the cap because "x" puts each two-byte letter at an odd offset. With a cap
    // of 8, "x" and three letters fill 7 bytes and the fourth letter would straddle the limit.
    EXPECT_EQ(g->job.text.size(), MAX_LAYOUT_BYTES - 1);
    EXPECT_TRUE(unicode::is_valid_utf8(g->job.text));
  }
  std::size_t warnings = 0;
  for (const auto& e : sink.events()) warnings += e.level == log::Level::Warn;
  EXPECT_EQ(warnings, 1u);
  // A text within the cap is laid out whole.
  EXPECT_EQ(layout(fonts, LayoutJob::simple(std::string(100, 'a'), F10, WHITE))->job.text.size(), 100u);
}

TEST(Galley, TruncatesWithEllipsis) {
  const FontBook fonts = fixed_font();
  struct Case {
    const char* name;
    std::string text;
    float width;
    // The ellipsis takes 5 points of the width itself: at 20 points there is room for three
    // letters and the ellipsis. In "ab cdefg" the third place would be the space, which is
    // dropped, leaving "ab…".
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
    // A cut is not only a matter of width: "ab\ncd" fits easily in 100 points but counts as
    // elided, since its second line is not shown.
    EXPECT_EQ(g->elided, c.elided) << c.name;
    ASSERT_EQ(g->rows.size(), 1u) << c.name;
    // The ellipsis is drawn even where it doesn't fit, so a 2-point limit yields a 5-point row and
    // the bound can't hold there.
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
  // Only the last kept row loses its trailing space to the ellipsis; the row before it keeps the
  // space it was wrapped at.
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
    // No wrap width is given, so rows align within the widest one: "ab" has 20 - 10 = 10 points to
    // spare, of which centring puts 5 on its left.
    job.halign = c.align;
    auto g = layout(fonts, job);
    ASSERT_EQ(g->rows.size(), 2u);
    EXPECT_FLOAT_EQ(g->rows[0].rect.left(), c.first_x);
    EXPECT_FLOAT_EQ(g->rows[1].rect.left(), c.second_x);
    // Glyph positions include the row's shift; they are measured from the galley, not from the
    // row.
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
  // A glyph's section is the index of the appended run it came from, which is how its font and
  // colour are found again.
  EXPECT_EQ(g->rows[0].glyphs[2].section, 1u);
  EXPECT_FLOAT_EQ(g->rows[0].glyphs[3].x, 20);  // 5 + 5 + 10
  EXPECT_FLOAT_EQ(g->rows[0].rect.width(), 30);
  EXPECT_FLOAT_EQ(g->rows[0].rect.height(), 20);  // the tallest run
  // The second row starts below the 20-point run, though it is itself only 10 high; together they
  // make the 30 checked next.
  EXPECT_FLOAT_EQ(g->rows[1].rect.top(), 20);
  EXPECT_FLOAT_EQ(g->size().y, 30);
}

TEST(Galley, LogicalTextIsWrappedThenEachRowPutInVisualOrder) {
  const FontBook fonts = fixed_font();
  struct Case {
    const char* name;
    std::string text;  // logical order
    float wrap;
    // Direction is settled for the whole line before wrapping, not for each row. "Shabbat אבג def"
    // wraps to a second row that begins with Hebrew yet still runs left to right, and in the
    // brackets case f(x) opens its row logically but is drawn at the right.
    std::string rows;  // drawn rows; a wrapped row's hanging space stays at its end
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
  };
  const std::vector<Case> cases = {
      {"three hebrew rows read top-down", "אבג דהו זחט יכל מנס עפצ", 35, "והד גבא \nלכי טחז \nצפע סנמ"},
      {"latin word and digits inside a hebrew row", "אבג 123 דהו Shalom זחט", 90, "Shalom והד 123 גבא \nטחז"},
      {"first strong latin: rows stay left to right", "Shabbat אבג def", 35, "Shabbat \nגבא def"},
      {"brackets mirrored only at rtl levels", "אבג (דהו) f(x) זחט", 50, "(והד) גבא \nטחז f(x)"},
      {"each line its own paragraph", "abc def\nאבג דהו", 20, "abc \ndef\nגבא \nוהד"},
      {"ellipsis at the logical end", "אבג דהו זחט", 15, "גבא \n…הד", 2},
  };
  for (const auto& c : cases) {
    LayoutJob job = LayoutJob::logical(c.text, F10, WHITE, c.wrap);
    // With two rows of 15 points, the second holds two letters and the ellipsis. The ellipsis
    // follows them logically, so it is drawn at the left.
    job.max_rows = c.max_rows;
    job.halign = Align::max;
    auto g = layout(fonts, job);
    EXPECT_EQ(g->text(), c.rows) << c.name;
    for (const Row& row : g->rows) {
      EXPECT_LE(row.rect.width(), c.wrap) << c.name;  // hanging spaces take no room
      // Right alignment goes by the visible text: if hanging spaces counted, wrapped rows would
      // stop short of the common right edge.
      EXPECT_FLOAT_EQ(row.rect.right(), g->size().x) << c.name;
      // The glyphs follow each other from the row's left edge.
      if (!row.glyphs.empty()) {
        EXPECT_FLOAT_EQ(row.glyphs[0].x, row.rect.left()) << c.name;
      }
    }
  }
}

TEST(Galley, LogicalTextOnOneRowIsTheVisualForm) {
  const FontBook fonts = fixed_font();
  for (const std::string s : {"שלום (עולם) 123", "abc\nשלום\n", "שלום  ", "f(x) שם", "Shabbat שבת", "plain (text)",
                              "\u200Fשלום\u200F"}) {
    auto bidi = layout(fonts, LayoutJob::logical(s, F10, WHITE, INF));
    // The reference text is already in visual order before layout. The two ways can agree only
    // while nothing wraps, hence INF: wrapping text already reordered would put the end of a
    // Hebrew sentence on the first row.
    auto today = layout(fonts, LayoutJob::simple(text::visual(s), F10, WHITE, INF));
    EXPECT_EQ(bidi->text(), text::visual(s).str()) << s;
    EXPECT_EQ(bidi->size(), today->size()) << s;
  }
}

TEST(Galley, LogicalTextKeepsEachGlyphsFormat) {
  const FontBook fonts = fixed_font();
  LayoutJob job;
  job.append("אבג ", {FontId::proportional(10), WHITE});
  job.append("דה", {FontId{20, FontFamily::named("bold")}, WHITE});
  auto g = layout(fonts, job);
  ASSERT_EQ(g->rows.size(), 1u);
  const std::vector<Glyph>& glyphs = g->rows[0].glyphs;
  ASSERT_EQ(glyphs.size(), 6u);
  EXPECT_EQ(g->text(), "הד גבא");
  // Reordering moves the glyphs but each keeps the section of its own character, so the format
  // follows the letter and not its place in the row.
  EXPECT_EQ(glyphs[0].section, 1u);  // the bold word, last in logical order, at the left
  EXPECT_FLOAT_EQ(glyphs[2].x, 20);   // after two 10-point glyphs
  EXPECT_EQ(glyphs[5].section, 0u);
}

TEST(Galley, EmptyTextHasNoRowsAndNoWidth) {
  const FontBook fonts = fixed_font();
  auto g = layout(fonts, LayoutJob::simple("", F10, WHITE));
  // Unlike an empty line inside a text, which keeps a row of its own, an empty text gives none.
  EXPECT_TRUE(g->rows.empty());
  EXPECT_FLOAT_EQ(g->size().x, 0);
}

TEST(Galley, NothingIsLaidOutBelowTheFloorAndTheSmallestSizeIsRecorded) {
  FontBook fonts = fixed_font();
  EXPECT_FALSE(fonts.smallest_laid_out().has_value());
  fonts.set_text_floor(12);
  const struct {
    float asked, laid_out, width;  // of "abcd"
  } cases[] = {{8, 12, 24}, {12, 12, 24}, {20, 20, 40}};
  for (const auto& c : cases) {
    const auto g = layout(fonts, LayoutJob::simple("abcd", FontId::proportional(c.asked), WHITE));
    // The floor is written back into the galley's job: 8 becomes 12, so "abcd" is 4 * 6 = 24 wide,
    // while 20 is above the floor and stays.
    EXPECT_FLOAT_EQ(g->job.sections[0].format.font.size, c.laid_out) << c.asked;  // drawn at that size later
    EXPECT_FLOAT_EQ(g->rect.width(), c.width) << c.asked;
    EXPECT_FLOAT_EQ(g->rect.height(), c.laid_out) << c.asked;
  }
  // The record holds the size used, not the size asked: 12, although 8 was requested.
  EXPECT_FLOAT_EQ(*fonts.smallest_laid_out(), 12);
  // A line too wide at the floor is cut with the ellipsis rather than drawn smaller.
  const auto cut = layout(fonts, LayoutJob::truncated("abcdefghij", FontId::proportional(4), WHITE, 30));
  EXPECT_TRUE(cut->elided);
  // Size 4 is raised to 12, making each character 6 wide, so 30 points hold four letters and the
  // ellipsis.
  EXPECT_LE(cut->rect.width(), 30);
  // No floor: the asked size, and the record follows it.
  fonts.set_text_floor(0);
  layout(fonts, LayoutJob::simple("abcd", FontId::proportional(8), WHITE));
  EXPECT_FLOAT_EQ(*fonts.smallest_laid_out(), 8);
  // Cleared first, since the 8 recorded above would otherwise remain and hide whether the empty
  // text adds a record.
  fonts.forget_smallest_laid_out();
  EXPECT_FALSE(fonts.smallest_laid_out().has_value());
  layout(fonts, LayoutJob::simple("", FontId::proportional(5), WHITE));  // an empty text lays nothing out
  EXPECT_FALSE(fonts.smallest_laid_out().has_value());
}

}  // namespace
}  // namespace halvoro::ui::kit
