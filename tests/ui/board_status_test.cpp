/*
 * Draws the ticker bar, its logo and the bottom status line without a window, then reads back the
 * recorded shapes and checks their text, place, size and colour. The ticker's progress lives in a
 * BoardViewState that outlasts a single frame, so most ticker tests call frame repeatedly on one
 * Ticker and compare offsets between calls. Time enters only as the dt passed in, which makes each
 * position exact arithmetic at 90 points a second. Widths rest on the fixture's fake font, where a
 * character is half the text size wide. Logo placement is also checked directly, as a calculation
 * that needs no drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/base/siphash.h"
#include "src/base/unicode.h"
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
  // Kept between calls to frame, so a second call continues the scroll of the first; a test that
  // needs a fresh start makes a new Ticker.
  BoardViewState view;
  config::BrandingConfig branding;
  std::optional<kit::TextureRef> logo;
  config::ThemePreset theme = config::ThemePreset::classic_dark;

  // Returns the texts of this frame alone. The offset in view is measured from the bar's left
  // edge, so a text's screen position is 100 plus that offset.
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
  // The first frame already moves: the text is placed at 500, the bar's width, and the step of 90
  // × 0.016 = 1.44 is taken before drawing.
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
  // The step comes off the starting 500 at once: 500 - 90 = 410, then 320 after the next second.
  // The text is still in the bar, so nothing restarts.
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 410);
  t.frame(text, 1.0f);
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 320);
  // A changed text jumps back to the right end in the very frame of the change.
  t.frame("other", 1.0f);
  // Continuing from 320 would give 230; 410 shows that the new text began at 500 and took its own
  // step in the same frame.
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 410);
  EXPECT_EQ(t.view.ticker_text_hash, hash_text("other"));
  // 410 - 5 × 90 = -40: "other" (37.5 wide) has left the bar, so it restarts.
  t.frame("other", 5.0f);
  // Exactly 500, not 410: the frame that finds the text gone puts it back at the start without a
  // further step.
  EXPECT_FLOAT_EQ(t.view.ticker_offset, 500);
}

TEST(Ticker, HebrewIsDrawnInReadingOrderWhileTheRestartFollowsTheStoredText) {
  Ticker t;
  const std::string text = "הודעות • Kiddush";
  auto texts = t.frame(text, 0.016f);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, text::visual(text).str());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(texts[0].text.rfind("Kiddush", 0), 0u);  // the Latin run stands at the left
  // The hash is of the text as stored, before reordering, so a change is recognised from what the
  // caller passes in.
  EXPECT_EQ(t.view.ticker_text_hash, hash_text(text));
  // A line break does not make a second row.
  EXPECT_EQ(ticker_display_text("שלום\nעולם"), text::visual("שלום עולם").str());
}

TEST(Ticker, RunsInTheDirectionOfItsText) {
  // The first strong character decides: Hebrew first runs left to right, Latin first right to left.
  const struct {
    const char* text;
    bool rtl;
  } cases[] = {
      {"Kiddush after davening", false}, {"הודעות • Kiddush", true}, {"Kiddush • הודעות", false},
      {"12:30 • שיעור", true},           {"☁ 41°F • מזג אוויר", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticker_right_to_left(c.text), c.rtl) << c.text;
    Ticker t;
    // A dt of 0 lays the text out and sets the starting offset without moving it, so start is the
    // resting place itself.
    t.frame(c.text, 0);
    const float start = t.view.ticker_offset;
    const float width = t.view.ticker_layout.galley->size().x;
    EXPECT_FLOAT_EQ(start, c.rtl ? -width : 500) << c.text;  // a right-to-left line waits left of the bar
    t.frame(c.text, 1.0f);
    EXPECT_FLOAT_EQ(t.view.ticker_offset, start + (c.rtl ? 90 : -90)) << c.text;
  }
}

// A Hebrew ticker far longer than its bar: its first word enters first, and every word passes
// wholly through the bar, in reading order, before the line starts again.
TEST(Ticker, ALongHebrewLineReadsFromItsFirstWordToItsLastBeforeItRestarts) {
  Ticker t;
  std::vector<std::string> words;
  std::string text;
  const char* pool[] = {"שבת", "שלום", "קידוש", "אחרי", "התפילה", "שיעור", "הרב", "בשעה", "מעריב", "ברוכים"};
  for (int i = 0; i < 40; ++i) {
    std::string word = pool[i % 10];
    // Adds one letter more for each round of the pool: word 23 is pool[3] with three added.
    // Without this the ten words would repeat and a mismatch in order could go unnoticed.
    for (int k = 0; k <= i / 10; ++k) word += "ה";  // each word of the line unique
    words.push_back(word);
    text += (i ? " " : "") + words.back();
  }
  // Turns a word from drawn order back into stored order. Reversing code points is enough because
  // these words hold Hebrew letters alone, with no marks or digits that would keep their own
  // order.
  const auto reversed = [](const std::string& visual) {
    std::u32string u = unicode::decode_utf8(visual);
    std::reverse(u.begin(), u.end());
    return unicode::encode_utf8(u);
  };
  std::vector<std::size_t> order;  // logical indices, in the order they were first wholly in the bar
  std::vector<bool> seen(words.size(), false);
  bool restarted = false;
  // Far below any real offset, so the first frame cannot be taken for a restart.
  float last_offset = -1e9f;
  for (int frame = 0; frame < 20000 && !restarted; ++frame) {
    const auto texts = t.frame(text, 0.05f);
    // A Hebrew line moves right and its offset only grows, so a smaller offset means it went back
    // to the start. The loop then stops before measuring, or the second pass would be mixed with
    // the first.
    if (t.view.ticker_offset < last_offset) restarted = true;  // jumped back
    last_offset = t.view.ticker_offset;
    if (restarted || texts.empty()) break;
    const auto& g = *t.view.ticker_layout.galley;
    ASSERT_EQ(g.rows.size(), 1u);
    // Visual words from the left, with their extent on the screen.
    const float x0 = texts[0].rect.left();
    std::string word;
    float left = 0;
    std::vector<std::pair<std::string, std::pair<float, float>>> shown;
    // Runs one step past the last glyph so that the final word, which has no space after it, is
    // closed too.
    for (std::size_t k = 0; k <= g.rows[0].glyphs.size(); ++k) {
      const bool end = k == g.rows[0].glyphs.size() || g.rows[0].glyphs[k].c == U' ';
      if (end) {
        if (!word.empty()) shown.push_back({word, {x0 + left, x0 + g.rows[0].glyphs[k - 1].x + g.rows[0].glyphs[k - 1].advance}});
        word.clear();
        if (k < g.rows[0].glyphs.size()) left = g.rows[0].glyphs[k].x + g.rows[0].glyphs[k].advance;
        continue;
      }
      if (word.empty()) left = g.rows[0].glyphs[k].x;
      unicode::append_utf8(word, g.rows[0].glyphs[k].c);
    }
    ASSERT_EQ(shown.size(), words.size());
    for (std::size_t j = 0; j < shown.size(); ++j) {
      // The first word stands rightmost, so counting from the left runs backwards: of 40 words,
      // shown[0] is word 39 and shown[39] is word 0.
      const std::size_t logical = words.size() - 1 - j;
      ASSERT_EQ(reversed(shown[j].first), words[logical]);
      const bool inside = shown[j].second.first >= 100 && shown[j].second.second <= 600;
      if (inside && !seen[logical]) {
        seen[logical] = true;
        order.push_back(logical);
      }
    }
  }
  EXPECT_TRUE(restarted);
  ASSERT_EQ(order.size(), words.size()) << "not every word passed through the bar before the restart";
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << "words out of reading order";
}

TEST(Ticker, AScrollLandingOnZeroDoesNotRestart) {
  Ticker t;
  t.frame("Announcements", 0);
  t.frame("Announcements", 500.0f / 90.0f);
  ASSERT_NEAR(t.view.ticker_offset, 0, 1e-3);
  // Sets the offset by hand because the division above may leave a tiny remainder, and the case
  // needs an exact 0. Zero must count as an ordinary position, not as a ticker that has yet to
  // start.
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
  // Another theme and language were applied, yet the line moved by just one more second's step; a
  // restart would have lost the first one.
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
    EXPECT_EQ(texts[0].text, text::visual(hebrew).str());
    EXPECT_EQ(texts[0].colour, c.text);
    EXPECT_FLOAT_EQ(texts[0].size, 15);
    const auto rects = testing::shapes_of<kit::RectShape>(t.board.shapes());
    ASSERT_GE(rects.size(), 2u);
    // The first rectangle is the panel's own frame, so the bar is the second.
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
  // The handle is an arbitrary value: the test reads only the order of the recorded shapes, not
  // the picture.
  t.logo = kit::TextureRef{reinterpret_cast<void*>(3), {200, 100}};
  t.frame("Announcements", 0.016f);
  const auto& shapes = t.board.shapes();
  // Both start at one past the last index, which stands for not found. Shapes are painted in list
  // order, so a lower index lies underneath.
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
    // The card leaves 3 points of the cell free at the sides and 2 above and below, so its centre
    // stays at (500, 621), where the text is expected.
    EXPECT_EQ(rects[1].rect, (Rect{{3, 602}, {997, 640}}));
    EXPECT_FLOAT_EQ(rects[1].rounding, palette.heritage ? 0 : 8);
    const auto texts = testing::texts_of(shapes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, text::visual(data.bottom_status).str());
    EXPECT_FLOAT_EQ(texts[0].size, 24);
    EXPECT_EQ(texts[0].colour, palette[ROLE_PRIMARY_TEXT]);
    EXPECT_FLOAT_EQ(texts[0].rect.center().x, 500);
    EXPECT_NEAR(texts[0].rect.center().y, 621, 0.5);  // 23.5 points inside for a 24-point line
  }
}

}  // namespace
}  // namespace halvoro::ui
