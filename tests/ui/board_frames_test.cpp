// What a board frame leaves for the next: nothing laid out again while the texts stay the same,
// and the time the moving parts next need a frame (none when nothing moves).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "src/config/app_config.h"
#include "src/ui/board_status.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/render.h"
#include "tests/ui/board_fixture.h"

namespace halvoro::ui {
namespace {

using testing::HeadlessBoard;

struct Board {
  HeadlessBoard board;
  config::AppConfig config;
  BoardViewState view;
  void frame(const data::DisplayData& day, float dt = 1.0f / 60.0f) {
    board.ctx.begin_frame();
    render(board.ctx, day, view, {}, RenderContext::of(config), dt);
  }
  std::uint64_t layouts() const { return board.ctx.fonts().layouts_made(); }
};

TEST(BoardFrames, ATextThatDidNotChangeIsNotLaidOutAgain) {
  Board b;
  auto day = testing::small_day();
  b.frame(day);
  const auto first = b.layouts();
  ASSERT_GT(first, 10u);
  b.frame(day);
  b.frame(day);
  EXPECT_EQ(b.layouts(), first) << "the same day drawn again";
  day.clock_text = "10:15:31 am";
  b.frame(day);
  const auto tick = b.layouts() - first;
  EXPECT_GT(tick, 0u) << "the clock's new second is laid out";
  EXPECT_LT(tick, first / 4) << "and little else";
  b.frame(day);
  EXPECT_EQ(b.layouts(), first + tick);
}

std::string long_text() {
  std::string out;
  for (int i = 0; i < 80; ++i) out += "A long daily text that does not fit its card and scrolls through it. ";
  return out;
}

TEST(BoardFrames, TheMovingPartsSayWhenTheyNextNeedAFrame) {
  const double glide =
      1.0 / (SCROLL_POINTS_PER_SECOND * clamp_scroll_multiplier(config::AppConfig{}.ui.scroll_speed_multiplier));
  const struct {
    const char* board;
    std::function<void(data::DisplayData&)> day;
    float first_dt;  // the frame before the one looked at
    std::optional<double> due;
  } cases[] = {
      {"nothing moving", [](data::DisplayData& d) { d.ticker_line.clear(); }, 1.0f / 60, std::nullopt},
      {"ticker running", [](data::DisplayData&) {}, 1.0f / 60, 1.0 / TICKER_PACE},
      {"scroll waiting at the top",
       [](data::DisplayData& d) {
         d.ticker_line.clear();
         d.hayom_yom_en = long_text();
       },
       1.0f, AutoScrollState::WAIT_SECONDS - 1.0 - 1.0 / 60},
      {"scroll gliding",
       [](data::DisplayData& d) {
         d.ticker_line.clear();
         d.hayom_yom_en = long_text();
       },
       10.0f, glide},
      {"countdown flashing",
       [](data::DisplayData& d) {
         d.ticker_line.clear();
         d.sof_zman_ksh_countdown = 95;
       },
       1.0f / 60, 0.5},
  };
  for (const auto& c : cases) {
    Board b;
    auto day = testing::small_day();
    c.day(day);
    b.frame(day, 0);
    b.frame(day, c.first_dt);
    b.frame(day, 1.0f / 60);
    const auto due = b.view.next_frame_in();
    ASSERT_EQ(due.has_value(), c.due.has_value()) << c.board;
    if (!c.due) continue;
    // The flash is due at its next change of colour, at most one phase (1 / 2 Hz) away.
    if (std::string_view(c.board) == "countdown flashing") {
      EXPECT_GT(*due, 0.0) << c.board;
      EXPECT_LE(*due, *c.due) << c.board;
    } else {
      EXPECT_NEAR(*due, *c.due, 1e-3) << c.board;
    }
  }
}

TEST(BoardFrames, APanelNotDrawnAsksForNothing) {
  Board b;
  auto day = testing::small_day();
  day.ticker_line.clear();
  day.hayom_yom_en = long_text();
  b.frame(day, 0);
  b.frame(day, 10.0f);
  ASSERT_TRUE(b.view.next_frame_in());
  day.hayom_yom_en.clear();  // the panel is gone; its scroll state still holds its glide
  b.frame(day);
  EXPECT_FALSE(b.view.next_frame_in());
}

}  // namespace
}  // namespace halvoro::ui
