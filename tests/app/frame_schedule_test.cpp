// The next frame: the soonest duty of the board, never later than just past the clock's next
// second, never sooner than the frame rate, and at the frame rate while a person is at the board.
#include "src/app/frame_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "src/ui/board_status.h"
#include "src/ui/panel_scroll.h"

namespace halvoro::app {
namespace {

TEST(FrameSchedule, TheSoonestDutyDecidesAndTheClockSecondComesAtTheLatest) {
  const double glide = 1.0 / ui::SCROLL_POINTS_PER_SECOND;
  const struct {
    const char* board;
    std::optional<double> board_due;
    double to_next_second;
    bool interactive;
    double next;
  } cases[] = {
      {"nothing moving", std::nullopt, 0.8, false, 0.8 + PAST_THE_SECOND},
      {"ticker running", 1.0 / ui::TICKER_PACE, 0.8, false, FRAME_SECONDS},
      {"scroll gliding", glide, 0.8, false, glide},
      {"scroll waiting, the second first", 3.2, 0.3, false, 0.3 + PAST_THE_SECOND},
      {"scroll waiting, its end first", 0.1, 0.7, false, 0.1},
      {"video at 30 frames a second", 1.0 / 30, 0.5, false, 1.0 / 30},
      {"countdown flashing", 0.25, 0.9, false, 0.25},
      {"donation codes rotating", 0.25, 0.1, false, 0.1 + PAST_THE_SECOND},
      {"settings window open, nothing moving", std::nullopt, 0.8, true, FRAME_SECONDS},
      {"a board asking for a frame at once", 0.0, 0.5, false, FRAME_SECONDS},
  };
  for (const auto& c : cases) {
    FrameDuties duties;
    duties.board = c.board_due;
    duties.to_next_second = c.to_next_second;
    duties.interactive = c.interactive;
    EXPECT_NEAR(next_frame_in(duties), c.next, 1e-9) << c.board;
  }
}

TEST(FrameSchedule, SecondsToTheNextWholeSecond) {
  const struct {
    double now, left;
  } cases[] = {{1'700'000'000.25, 0.75}, {1'700'000'000.0, 1.0}, {1'700'000'000.999, 0.001}, {NAN, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(seconds_to_next_second(c.now), c.left, 1e-6) << c.now;
}

}  // namespace
}  // namespace halvoro::app
