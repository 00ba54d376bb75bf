#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/base/siphash.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/theme.h"
#include "tests/ui/kit/headless.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using kit::Align;
using kit::Rect;
using kit::Ui;
using testing::HeadlessBoard;

// [SECTION] The scroll cycle

TEST(AutoScroll, WaitsAtTheTopGlidesStopsAtTheEndWaitsAndStartsAgain) {
  AutoScrollState st;
  const float m = 10.0f;
  struct Step {
    float dt;
    float offset, pause;
    bool at_end;
  };
  const Step steps[] = {
      {1.0f, 0, 3, false},  {2.5f, 0, 0.5f, false},
      {0.5f, 0, 0, false},        // the wait ends; the glide starts next frame
      {0.25f, 5.5f, 0, false},    // 0.25 s × 22
      {0.25f, 10.0f, 4, true},    // would pass the end: stops exactly there and waits
      {3.0f, 10.0f, 1, true},     // still at the end
      {1.0f, 0.0f, 4, false},     // back to the top with a fresh wait
  };
  for (const Step& s : steps) {
    advance_auto_scroll(st, m, st.offset, s.dt, 1.0f);
    EXPECT_FLOAT_EQ(st.offset, s.offset);
    EXPECT_FLOAT_EQ(st.pause, s.pause);
    EXPECT_EQ(st.at_end, s.at_end);
  }
}

// Rows that step: three seconds still at each position, 0.3 s to move a row (eased), back to the
// top after the last; the state says how long until the rows next move.
TEST(RowScroll, HoldsEveryPositionMovesOneRowAndTellsWhenItNextMoves) {
  RowScrollState st;
  const struct {
    float dt;
    float offset;
    std::optional<float> next;
  } steps[] = {
      {0.0f, 0, 3.0f},      {2.0f, 0, 1.0f},
      {1.15f, 10, 0.0f},    // half way through the move to the second row
      {0.25f, 20, 2.9f},    // held at the second row
      {3.0f, 20 * (1 + 7.0f / 27), 0.0f},  // a third of the way to the last: eased
      {0.4f, 40, 2.8f},     // the last position; its hold ends in the jump to the top
      {3.0f, 0, 2.8f},      // 9.8 s into a 9.6-second cycle
  };
  for (const auto& step : steps) {
    advance_row_scroll(st, 2, 20, step.dt);
    EXPECT_NEAR(st.offset, step.offset, 1e-3) << st.phase;
    ASSERT_TRUE(st.seconds_to_next_motion().has_value());
    EXPECT_NEAR(*st.seconds_to_next_motion(), *step.next, 1e-3) << st.phase;
    EXPECT_EQ(st.moving(), *step.next == 0.0f);
  }
  EXPECT_FLOAT_EQ(st.cycle_seconds(), 9.6f);
  // A new pitch (the card was resized) starts again at the top.
  advance_row_scroll(st, 2, 21, 0.1f);
  EXPECT_EQ(st.offset, 0);
  EXPECT_NEAR(st.phase, 0.1f, 1e-6);
  // Rows that fit never move.
  advance_row_scroll(st, 0, 21, 5.0f);
  EXPECT_EQ(st.offset, 0);
  EXPECT_FALSE(st.seconds_to_next_motion().has_value());
  EXPECT_FALSE(st.moving());

  // A text panel: none while it fits, the wait left while it waits, 0 while it glides.
  AutoScrollState text;
  advance_auto_scroll(text, 0.5f, 0, 1.0f, 1.0f);
  EXPECT_FALSE(text.seconds_to_next_motion().has_value());
  advance_auto_scroll(text, 50, 0, 1.0f, 1.0f);
  EXPECT_NEAR(*text.seconds_to_next_motion(), 3.0f, 1e-6);
  advance_auto_scroll(text, 50, 0, 3.0f, 1.0f);
  advance_auto_scroll(text, 50, 0, 0.1f, 1.0f);
  EXPECT_TRUE(text.moving());
}

TEST(AutoScroll, GlidePaceFollowsTheClampedMultiplier) {
  const struct {
    float multiplier, step;
  } cases[] = {{1.0f, 0.352f}, {3.0f, 1.056f}, {0.0f, 0.0352f}, {5.0f, 1.056f}, {0.5f, 0.176f}};
  for (const auto& c : cases) {
    AutoScrollState st{20.0f, 0.0f, false};
    advance_auto_scroll(st, 100.0f, 20.0f, 0.016f, c.multiplier);
    EXPECT_NEAR(st.offset - 20.0f, c.step, 1e-5) << c.multiplier;
  }
}

TEST(AutoScroll, OverflowOfAtMostOnePointResetsAndKeepsStill) {
  const struct {
    float max_offset;
    bool scrolls;
  } cases[] = {{0.0f, false}, {1.0f, false}, {1.5f, true}, {50.0f, true}};
  for (const auto& c : cases) {
    AutoScrollState st{0.5f, 0.0f, true};  // mid-cycle
    advance_auto_scroll(st, c.max_offset, 0.5f, 0.1f, 1.0f);
    if (c.scrolls) {
      EXPECT_NE(st, AutoScrollState{}) << c.max_offset;
    } else {
      EXPECT_EQ(st, AutoScrollState{}) << c.max_offset;
    }
  }
}

TEST(AutoScroll, TakesUpTheOffsetThatInputLeftAndKeepsItWithinTheEnd) {
  AutoScrollState st{5.0f, 2.0f, false};
  advance_auto_scroll(st, 40.0f, 30.0f, 0.5f, 1.0f);  // a drag moved it to 30 during the wait
  EXPECT_FLOAT_EQ(st.offset, 30.0f);
  EXPECT_FLOAT_EQ(st.pause, 1.5f);
  // A card that shrank: the old offset lies beyond the new end.
  AutoScrollState shrunk{0.0f, 0.0f, false};
  advance_auto_scroll(shrunk, 12.0f, 11.9f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(shrunk.offset, 12.0f);
  EXPECT_TRUE(shrunk.at_end);
}

// [SECTION] The panel in a frame

struct PanelRun {
  HeadlessBoard board{{400, 400}};
  BoardPalette palette = BoardPalette::of(config::ThemePreset::classic_dark);
  AutoScrollState state;
  std::vector<testing::DrawnText> texts;

  // One frame of a 200-point-wide panel of `height` at (10, 10), text at size 20.
  void frame(const std::string& text, float height, float dt, Align halign = Align::min) {
    board.in_panel([&](Ui& ui) {
      Ui area = ui.child(Rect::from_min_size({10, 10}, {200, height}), std::nullopt,
                         Rect::from_min_size({10, 10}, {200, height}));
      auto_scroll_text_panel(area, "panel", palette, text, halign, state, 20, dt, 1.0f);
    });
    texts = testing::texts_of(board.shapes());
  }
};

TEST(AutoScrollPanel, ScrollsOnlyWhenTheTextOverflowsByMoreThanOnePoint) {
  const std::string four_lines = "one\ntwo\nthree\nfour";  // 80 points at size 20
  for (const auto& [height, scrolls] : {std::pair{79.0f, false}, std::pair{78.5f, true}}) {
    PanelRun run;
    for (int i = 0; i < 5; ++i) run.frame(four_lines, height, 1.0f);  // 4 s wait, then one glide frame
    EXPECT_EQ(run.state.offset > 0, scrolls) << height;
  }
}

TEST(AutoScrollPanel, DrawsTheContentAtTheStateOffsetInPrimaryText) {
  PanelRun run;
  run.state = {30.0f, 2.0f, false};
  run.frame("1\n2\n3\n4\n5\n6\n7\n8", 100.0f, 0.0f);
  ASSERT_EQ(run.texts.size(), 1u);
  EXPECT_FLOAT_EQ(run.texts[0].rect.top(), 10.0f - 30.0f);
  EXPECT_FLOAT_EQ(run.texts[0].size, 20.0f);
  EXPECT_EQ(run.texts[0].colour, run.palette[ROLE_PRIMARY_TEXT]);
  EXPECT_EQ(run.texts[0].clip, Rect::from_min_size({10, 10}, {200, 100}));
  EXPECT_FLOAT_EQ(run.state.offset, 30.0f);  // kept, within the end of 60
}

TEST(AutoScrollPanel, AlignsItsLinesAcrossTheFullWidth) {
  const struct {
    Align halign;
    float left;  // of "ab" (20 points wide) in the 200-point panel at x = 10
  } cases[] = {{Align::min, 10}, {Align::center, 100}, {Align::max, 190}};
  for (const auto& c : cases) {
    PanelRun run;
    run.frame("ab", 100.0f, 0.0f, c.halign);
    ASSERT_EQ(run.texts.size(), 1u);
    EXPECT_FLOAT_EQ(run.texts[0].rect.left(), c.left);
  }
}

TEST(AutoScrollPanel, BlankTextDrawsNothingAndKeepsTheState) {
  PanelRun run;
  run.state = {12.0f, 0.0f, false};
  run.frame(" \n\t \r\n", 100.0f, 1.0f);
  EXPECT_TRUE(run.texts.empty());
  EXPECT_EQ(run.board.shapes().size(), 1u);  // the panel's own fill only
  EXPECT_EQ(run.state, (AutoScrollState{12.0f, 0.0f, false}));
}

TEST(AutoScrollPanel, TextThatStopsOverflowingReturnsToTheTopWait) {
  PanelRun run;
  run.state = {15.0f, 0.0f, false};
  run.frame("short", 100.0f, 0.1f);
  EXPECT_EQ(run.state, AutoScrollState{});
}

// [SECTION] Justified paragraphs
// The fake font: at size 10 every character and the space are 5 points wide. An available width
// of 106 gives lines of 100.

std::string justify(std::string_view text, float available = 106) {
  HeadlessBoard board;
  return layout_justified_paragraphs(board.ctx.fonts(), text, 10, available);
}

TEST(JustifiedParagraphs, WidenFullLinesLeftMostGapsFirstAtMostEightSpacesAGap) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      // 30 + 30 + 20 with two gaps: room for two extra spaces, one in each gap.
      {"aaaaaa bbbbbb cccc ddd", "aaaaaa  bbbbbb  cccc\nddd"},
      // 40 + 20 with one gap: k = 7, so 8 spaces.
      {"aaaaaaaa bbbb ccccccc", "aaaaaaaa        bbbb\nccccccc"},
      // 10 + 10: k = 15 is limited to 8, giving 9 spaces.
      {"aa bb ccccccccccccccc", "aa         bb\nccccccccccccccc"},
      // Four one-letter words: k = 13 over three gaps; the first gets the one left over.
      {"a b c d eeeeeeeeeeeee", "a      b     c     d\neeeeeeeeeeeee"},
      // A word wider than the line stands alone, unwidened; the paragraph's last line is never widened.
      {"xxxxxxxxxxxxxxxxxxxxxxx y z", "xxxxxxxxxxxxxxxxxxxxxxx\ny z"},
      // Lines of one paragraph are re-flowed together; runs of white space are one gap.
      {"one\ntwo \t three", "one two three"},
  };
  for (const auto& c : cases) EXPECT_EQ(justify(c.text), c.expected) << c.text;
}

TEST(JustifiedParagraphs, OneBlankLineBetweenParagraphsNoneAtTheEnds) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"one\n\n\n\ntwo", "one\n\ntwo"},
      {"\n\n  \none\n\n", "one"},
      {"one\r\n\r\ntwo\r\nthree\r\n", "one\n\ntwo three"},
      {"one\n \t\ntwo\n\nthree", "one\n\ntwo\n\nthree"},
      {"  \n ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(justify(c.text), c.expected) << c.text;
}

TEST(JustifiedParagraphs, CrLfGivesTheSameAsLf) {
  const std::string lf = "aaaaaa bbbbbb cccc ddd\n\nsecond paragraph of words that wraps onto a line\nmore";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(justify(crlf), justify(lf));
}

TEST(JustifiedParagraphs, LineWidthIsTheAvailableWidthLessSixAtLeastForty) {
  // Width 20 gives lines of 40 (8 characters): "aa bb" (25) fits, "aa bb cc" (40) fits.
  EXPECT_EQ(justify("aa bb cc dd", 20), "aa bb cc\ndd");
  EXPECT_EQ(justify("aa bb cc dd", 56), "aa  bb  cc\ndd");  // lines of 50: "aa bb cc dd" is 55
  EXPECT_EQ(justify("aa bb cc dd", 61), "aa bb cc dd");
}

TEST(ParagraphCache, KeyedByTextAndWidthAndSizeInTenths) {
  HeadlessBoard board;
  ParagraphGalleyCache cache;
  const auto& fonts = board.ctx.fonts();
  ASSERT_TRUE(cached_paragraph_galley(cache, fonts, "alpha beta", 18.0f, 300.0f));
  EXPECT_EQ(cache.text, "alpha beta");
  EXPECT_EQ(cache.width_x10, 3000);
  EXPECT_EQ(cache.size_x10, 180);
  EXPECT_EQ(cache.text_hash, hash_text("alpha beta"));

  cache.text = "kept";  // shows whether an entry was rebuilt
  const struct {
    const char* text;
    float size, width;
    bool rebuilds;
  } steps[] = {
      {"alpha beta", 18.0f, 300.04f, false}, {"alpha beta", 18.04f, 300.0f, false},
      {"alpha beta", 18.0f, 300.10f, true},  {"alpha beta", 18.0f, 300.10f, false},
      {"alpha beta", 18.1f, 300.10f, true},  {"alpha  beta", 18.1f, 300.10f, true},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(cached_paragraph_galley(cache, fonts, s.text, s.size, s.width), s.rebuilds) << s.text << " " << s.width;
    EXPECT_EQ(cache.text == "kept", !s.rebuilds);
    cache.text = "kept";
  }
}

TEST(ParagraphCache, ALayoutMadeBeforeTheFontsAreBakedIsNotKept) {
  kit::testing::HeadlessImGui imgui;
  kit::Context ctx;
  install_fonts(ctx, {});
  ParagraphGalleyCache cache;
  const std::string text = "On this day the printers finished setting the pages of a new edition.";
  // The first frames of a start: no atlas yet, so the words are measured with stand-ins.
  ASSERT_FALSE(ctx.fonts().measures_exactly(kit::FontId::proportional(18)));
  EXPECT_TRUE(cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300));
  EXPECT_FALSE(cache.text.empty());
  EXPECT_TRUE(cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300));  // made again, not kept
  // Once the atlas is baked (between frames) the layout is made with the real fonts and kept.
  bool remade = false;
  imgui.frame(ctx, [&] { remade = cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300); });
  ASSERT_TRUE(ctx.fonts().measures_exactly(kit::FontId::proportional(18)));
  EXPECT_TRUE(remade);
  EXPECT_EQ(cache.text_hash, hash_text(text));
  EXPECT_FALSE(cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300));
  // Another font applied: once it is baked, the words are measured again.
  install_fonts(ctx, {config::FontPreset::david_libre, ""});
  imgui.frame(ctx, [] {});
  imgui.frame(ctx, [] {});
  ASSERT_TRUE(ctx.fonts().measures_exactly(kit::FontId::proportional(18)));
  EXPECT_TRUE(cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300));
  EXPECT_FALSE(cached_paragraph_galley(cache, ctx.fonts(), text, 18, 300));
}

}  // namespace
}  // namespace halvoro::ui
