/*
 * Checks how a small HTML-like page becomes formatted text, how that result is cached, and how a
 * panel shows it. runs_of turns a built job back into short lists of text and format letter, so
 * the parser cases read as plain tables. The cache test drives one RichTextCache through a chain
 * of updates in which each step starts from what the last one left. The panel test passes the same
 * cache and scroll state into several frames, as both must outlive a frame for the scrolling to
 * advance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/rich_text.h"
#include "src/ui/theme.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Color32;

// The two colours must differ, since runs_of tells a link from other text by colour alone.
const Color32 TEXT = Color32::rgb(1, 2, 3);
const Color32 LINK = Color32::rgb(9, 9, 9);

// A run as the test writes it: its text and a letter for its format — 'p' plain, 'b' the bold
// family, 'l' a plain link, 'L' a bold link, 'n' a line break in the toolkit's default format.
struct TextRun {
  std::string text;
  char format;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
std::ostream& operator<<(std::ostream& os, const TextRun& r) { return os << "{\"" << r.text << "\", " << r.format << "}"; }

// Walks the job's sections in order and cuts each one's text out by its byte range. The size
// passed in, 18, is the one tested for below. A format that fits none of the letters stays '?',
// which no table row expects, so an unforeseen format fails the comparison instead of passing
// unnoticed.
std::vector<TextRun> runs_of(std::string_view page) {
  const kit::LayoutJob job = build_rich_text_job(page, TEXT, LINK, 18);
  std::vector<TextRun> out;
  for (const auto& s : job.sections) {
    const std::string text = job.text.substr(s.byte_start, s.byte_end - s.byte_start);
    char f = '?';
    // The break format is compared as a whole and before the size test, because a break does not
    // take the page's size or colours.
    if (s.format == rich_text_break_format()) {
      f = 'n';
    } else if (s.format.font.size == 18) {
      const bool bold = s.format.font.family == bold_family();
      const bool plain = s.format.font.family == kit::FontFamily::proportional();
      if (s.format.color == TEXT) f = bold ? 'b' : plain ? 'p' : '?';
      if (s.format.color == LINK) f = bold ? 'L' : plain ? 'l' : '?';
    }
    out.push_back({text, f});
  }
  return out;
}

TEST(RichText, TagsBecomeRunsInTheirFormats) {
  // A closing p gives two line feeds and a closing div one, while their opening tags give none. A
  // named tag ends the current run even when the format stays the same: the span case yields three
  // 'p' runs, whereas the nameless tags leave "abc" in one.
  const struct {
    const char* page;
    std::vector<TextRun> runs;
  } cases[] = {
      {"Day <b>one</b> of", {{"Day ", 'p'}, {"one", 'b'}, {" of", 'p'}}},
      {"x<em>y</em>", {{"x", 'p'}, {"y", 'b'}}},
      {"x<i>y</i><strong>z</strong>", {{"x", 'p'}, {"y", 'b'}, {"z", 'b'}}},
      {"x<u>y</u>", {{"x", 'p'}, {"y", 'p'}}},  // underline has no visible effect
      {"see <a href=z>this</a>", {{"see ", 'p'}, {"this", 'l'}}},
      {"<a><b>both</b></a>", {{"both", 'L'}}},
      {"one</p>two", {{"one", 'p'}, {"\n\n", 'n'}, {"two", 'p'}}},
      {"<p>one", {{"one", 'p'}}},
      {"a</div>b<div>c", {{"a", 'p'}, {"\n", 'n'}, {"b", 'p'}, {"c", 'p'}}},
      {"<BR/>", {{"\n", 'n'}}},
      {"</br>", {{"\n", 'n'}}},
      {"a<br />b", {{"a", 'p'}, {"\n", 'n'}, {"b", 'p'}}},
      {"</b>text", {{"text", 'p'}}},                       // a closing tag never goes below 0
      {"</b></b><b>x</b>y", {{"x", 'b'}, {"y", 'p'}}},
      {"<h1>Title</h1>", {{"Title", 'p'}}},                // unknown tags vanish, one run
      {"a<span class=q>b</span>c", {{"a", 'p'}, {"b", 'p'}, {"c", 'p'}}},
      {"a<>b< >c", {{"abc", 'p'}}},                        // empty names are dropped without a flush
      {"a > b", {{"a > b", 'p'}}},
      {"a < b", {{"a ", 'p'}}},                            // the rest is read as one tag
      {"<b >x</ B>", {{"x", 'b'}}},
      {"x &amp; y&nbsp;&mdash;", {{"x & y \u2014", 'p'}}},
      {"&quot;q&quot; &#39;s&#39; &lt;t&gt; 1&ndash;2", {{"\"q\" 's' <t> 1\u20132", 'p'}}},
      {"  spaced\n\n  out  ", {{"  spaced\n\n  out  ", 'p'}}},  // white space stands as it is
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(runs_of(c.page), c.runs) << c.page;
}

TEST(RichText, HebrewStaysInLogicalOrder) {
  // The job keeps the letters in the order of the page; no visual reordering has happened at this
  // stage.
  EXPECT_EQ(runs_of("<b>שלום</b>"), (std::vector<TextRun>{{"שלום", 'b'}}));
}

TEST(RichTextCache, RebuildsOnlyWhenTextColoursWidthOrSizeChange) {
  RichTextCache cache;
  const BoardPalette dark = BoardPalette::of(config::ThemePreset::classic_dark);
  const BoardPalette paper = BoardPalette::of(config::ThemePreset::paper_light);
  BoardPalette other_card = dark;
  other_card.colours[ROLE_CARD_FILL] = Color32::rgb(1, 1, 1);  // not one of the three colours
  ASSERT_TRUE(update_rich_text_cache(cache, dark, "<b>a</b>", 18, 300));
  const auto first = cache.content;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sections.at(0).format.color, dark[ROLE_PRIMARY_TEXT]);

  const struct {
    const BoardPalette* palette;
    const char* text;
    float size, width;
    bool rebuilds;
  } steps[] = {
      {&dark, "<b>a</b>", 18, 300.04f, false}, {&other_card, "<b>a</b>", 18.04f, 300, false},
      {&dark, "<b>a</b>", 18, 300.1f, true},   {&dark, "<b>a</b>", 18.1f, 300.1f, true},
      {&dark, "<b>b</b>", 18.1f, 300.1f, true}, {&paper, "<b>b</b>", 18.1f, 300.1f, true},
  };
  // The order of the steps matters. Width 300.04 still counts as 300, but 300.1 does not, and that
  // rebuild makes 300.1 the stored width. The next step can then change only the size, and the two
  // after it only the text and only the palette.
  for (const auto& s : steps) {
    const auto before = cache.content;
    EXPECT_EQ(update_rich_text_cache(cache, *s.palette, s.text, s.size, s.width), s.rebuilds) << s.text;
    EXPECT_EQ(cache.content == before, !s.rebuilds);
  }
  EXPECT_EQ(cache.content->sections.at(0).format.color, paper[ROLE_PRIMARY_TEXT]);
}

TEST(RichTextPanel, ShowsTheJobLeftAlignedWrappedAndScrollsLikeThePlainPanels) {
  testing::HeadlessBoard board({400, 400});
  const BoardPalette palette = BoardPalette::of(config::ThemePreset::forest);
  RichTextCache cache;
  AutoScrollState scroll;
  const std::string page = 
      "<b>Title</b><br>one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
      "fifteen sixteen alpha beta gamma delta epsilon zeta eta theta iota kappa";
  // The test font's rows are as high as the font size, so at size 10 this area holds six full rows
  // and the page needs more.
  const kit::Rect area = kit::Rect::from_min_size({0, 0}, {100, 64});
  // Each frame lasts one second. Four use up the wait at the top, the fifth begins the glide, and
  // the sixth leaves a frame to spare.
  for (int i = 0; i < 6; ++i) {
    board.in_panel([&](kit::Ui& ui) {
      kit::Ui cell = ui.child(area, std::nullopt, area);
      jewish_history_text(cell, "jewish_history_left", palette, page, cache, scroll, 10, 1.0f, 1.0f);
    });
  }
  const auto texts = testing::texts_of(board.shapes());
  // Title and body are drawn as one text. The family checked next is therefore that of its first
  // run, the bold title.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].family, bold_family());
  EXPECT_EQ(texts[0].colour, palette[ROLE_PRIMARY_TEXT]);
  // Wrapped at 100 points (20 characters at size 10): several rows, taller than the area.
  EXPECT_GT(texts[0].rect.height(), 64.0f);
  EXPECT_LE(texts[0].rect.width(), 100.0f);
  // Four seconds of wait, then the glide.
  EXPECT_GT(scroll.offset, 0.0f);
}

}  // namespace
}  // namespace halvoro::ui
