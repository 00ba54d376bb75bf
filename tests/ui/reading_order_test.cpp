// Every Hebrew text the board draws reads in order: the glyphs of each drawn row, read from the
// right as a reader of Hebrew reads them, give the words as they are spelt. A text reordered twice,
// or not at all, is drawn in logical order and reads backwards.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/config/app_config.h"
#include "src/data/sample_provider.h"
#include "src/text/bidi.h"
#include "src/ui/render.h"
#include "tests/ui/board_fixture.h"
#include "tests/ui/reading_order.h"

namespace halvoro::ui {
namespace {

using namespace std::chrono;
using testing::HeadlessBoard;

// Every text of every layer, one entry per galley.
std::vector<std::string> drawn_texts(const kit::Context& ctx) {
  std::vector<std::string> out;
  for (const kit::Layer& layer : ctx.layers())
    for (const auto& t : testing::texts_of(layer.shapes)) out.push_back(t.text);
  return out;
}

std::vector<std::string> hebrew_texts(const kit::Context& ctx) {
  std::vector<std::string> out;
  for (auto& t : drawn_texts(ctx))
    if (text::has_hebrew(t)) out.push_back(std::move(t));
  return out;
}

data::DisplayData hebrew_day() {
  data::DisplayData d = data::SampleProvider().get(data::Moment(sys_days(year(2026) / February / 2) + hours(8)),
                                                   "הודעות: קידוש אחרי התפילה");
  d.sof_zman_ksh_countdown = 125;
  d.bottom_status = "ברוכים הבאים לבית הכנסת";
  d.mevarchim_text = "מברכים החודש";
  d.upcoming_text = "עשרה בטבת";
  d.show_jewish_history_panel = true;
  return d;
}

TEST(ReadingOrder, TheOracleTellsDrawnOrderFromLogicalOrder) {
  // The oracle itself: the visual form reads, the logical one drawn as it stands does not.
  const struct {
    std::string logical;
  } cases[] = {{"פתח חיצוני"}, {"נסה שוב פנימי"}, {"הלכות תפילה פרק ה"}, {"שלום (עולם) 123"}, {"שלום עולם"}};
  for (const auto& c : cases) {
    EXPECT_EQ(testing::misread_words(text::visual(c.logical).str()), std::vector<std::string>{}) << c.logical;
    EXPECT_NE(testing::misread_words(c.logical), std::vector<std::string>{}) << c.logical;
  }
}

// The whole Hebrew board with every card that holds Hebrew texts of the board's own: the live-stream
// card (its explanation and both buttons), the empty donations card, the countdown, the status line
// and the ticker, over a sample day.
TEST(ReadingOrder, EveryHebrewTextOfTheBoardReadsInOrder) {
  struct Case {
    const char* name;
    config::WebEmbedReplacePanel live;
    config::ThemePreset theme;
    kit::Vec2 screen;
  };
  const Case cases[] = {
      {"live stream for hayom yom, heritage, 1024x600", config::WebEmbedReplacePanel::hayom_yom_hebrew,
       config::ThemePreset::heritage, {1024, 600}},
      {"live stream for jewish history, framed, 1280x720", config::WebEmbedReplacePanel::jewish_history,
       config::ThemePreset::classic_dark, {1280, 720}},
  };
  for (const Case& c : cases) {
    HeadlessBoard board(c.screen, c.theme);
    auto config = config::AppConfig::defaults();
    config.ui.language = config::DisplayLanguage::hebrew;
    config.ui.theme = c.theme;
    config.experimental.web_embed_enabled = true;
    config.experimental.web_embed_autoplay = false;
    config.experimental.web_embed_replace = c.live;
    config.payments.enabled = true;
    config.payments.replace = config::PaymentReplacePanel::hayom_yom_english;
    BoardViewState view;
    board.ctx.begin_frame();
    render(board.ctx, hebrew_day(), view, {}, RenderContext::of(config), 1.0f / 60);

    const std::vector<std::string> texts = hebrew_texts(board.ctx);
    ASSERT_GT(texts.size(), 20u) << c.name;
    for (const std::string& t : texts) {
      EXPECT_EQ(testing::misread_words(t), std::vector<std::string>{}) << c.name << ": drawn as \"" << t << "\"";
    }
    // The labels of the live-stream card and the countdown, each drawn whole as the visual form of
    // its logical text.
    for (const std::string logical : {"נסה שוב פנימי", "פתח חיצוני", "סוף זמן ק\"ש בעוד 02:05"}) {
      const std::string want = text::visual(logical).str();
      EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << c.name << ": " << logical;
    }
  }
}

}  // namespace
}  // namespace halvoro::ui
