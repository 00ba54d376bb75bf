/*
 * Checks the pointer, tap, key and label helpers behind the board's controls, with no window and
 * no real clock. Swipe cases build shell events and pass them through a PointerTracker, whose
 * per-frame snapshot goes to track_swipe along with a SwipeState that lives across frames. Corner
 * taps skip the tracker and get hand-made snapshots with explicit times. The remaining tests call
 * plain functions directly, mostly on both sides of a limit.
 */
#include "src/app/board/gestures.h"

#include <gtest/gtest.h>

#include <limits>

#include "src/app/board/display_controls.h"

using namespace halvoro;
using namespace std::chrono;
using namespace halvoro::app;
using shell::Vec2;

namespace {

shell::Event press(Vec2 p) { return shell::PointerButtonEvent{p, shell::PointerButton::primary, true}; }
shell::Event release(Vec2 p) { return shell::PointerButtonEvent{p, shell::PointerButton::primary, false}; }
shell::Event move(Vec2 p) { return shell::PointerMovedEvent{p}; }

// A press, a move and a release in three frames; the day step of the release.
int swipe(Vec2 from, Vec2 to) {
  // Tracker and state are new for each call, so no table row inherits a half-finished swipe from
  // the row before.
  PointerTracker tracker;
  SwipeState state;
  int step = 0;
  for (const auto& frame : std::vector<std::vector<shell::Event>>{{press(from)}, {move(to)}, {release(to)}}) {
    const std::vector<shell::Event> events = frame;
    // Adding up all three frames means a swipe counted twice would give 2 or -2 and fail its row.
    step += track_swipe(state, tracker.update(events));
  }
  return step;
}

}  // namespace

TEST(Swipe, Table) {
  struct Case {
    Vec2 from, to;
    int step;
  };
  const Case cases[] = {
      {{400, 100}, {300, 100}, 1},    // to the left: the next day
      {{300, 100}, {400, 100}, -1},   // to the right: the day before
      {{400, 141}, {300, 141}, 0},    // below the band
      {{400, 140}, {300, 140}, 1},    // on its edge
      {{400, 100}, {310, 170}, 1},    // exactly 90 across and 70 down
      {{400, 100}, {311, 100}, 0},    // 89 across
      {{400, 100}, {300, 171}, 0},    // 71 down
      {{400, 100}, {400, 100}, 0},    // a tap
  };
  for (const auto& c : cases)
    EXPECT_EQ(swipe(c.from, c.to), c.step) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
}

// One tracker and one state serve the whole test, so leftovers of the first gesture would show in
// the second. The first drag goes 200 to the left, far enough for a step, but its press at y 300
// lies below the band and leaves no start to measure from.
TEST(Swipe, ReleaseWithoutAPressInTheBandAndAPressInOneFrame) {
  PointerTracker tracker;
  SwipeState state;
  std::vector<shell::Event> events{press({400, 300})};
  EXPECT_EQ(track_swipe(state, tracker.update(events)), 0);
  EXPECT_FALSE(state.start);
  events = {move({200, 300}), release({200, 300})};
  EXPECT_EQ(track_swipe(state, tracker.update(events)), 0);
  // Press, drag and release arriving in a single frame still count from the press.
  events = {press({400, 50}), move({250, 60}), release({250, 60})};
  // 150 across and 10 down, measured from the press at x 400.
  EXPECT_EQ(track_swipe(state, tracker.update(events)), 1);
}

TEST(CornerTaps, Table) {
  struct Case {
    std::vector<double> taps;  // seconds
    std::vector<int> opens;    // indices of the taps that open the window
    int count_after;
  };
  const Case cases[] = {
      {{0, 2, 4, 6, 8}, {4}, 0},                 // 2.0 s gaps still count
      {{0, 2, 4, 6.1, 8}, {}, 2},                // a 2.1 s gap restarts at 1
      {{0, 0.1, 0.2, 0.3, 0.4, 0.5}, {4}, 1},    // the sixth starts a new count
      {{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, {4, 9}, 0},
  };
  for (const auto& c : cases) {
    CornerTaps taps;
    PointerSnapshot p;
    // Stays set for the whole row: each call counts as a new tap, with no release in between.
    p.primary_pressed = true;
    p.latest = Vec2{10, 90};
    std::vector<int> opens;
    for (std::size_t i = 0; i < c.taps.size(); ++i) {
      // The cast truncates to clock ticks. The row with gaps of exactly 2 s uses whole seconds,
      // which a double holds exactly, so rounding cannot push a gap over the limit.
      const SteadyTime t{duration_cast<steady_clock::duration>(duration<double>(c.taps[i]))};
      if (count_corner_tap(taps, p, t)) opens.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(opens, c.opens) << c.taps.size();
    // In the second row the tap at 6.1 sets the count to 1 and the one at 8, 1.9 s later, makes it
    // 2.
    EXPECT_EQ(taps.count, c.count_after);
  }
  // Presses outside the square, moves and positions unknown are not taps.
  CornerTaps taps;
  // Each position is out on one axis only, so both axes and the lower bound are tested separately.
  for (auto pos : {Vec2{97, 10}, Vec2{10, 97}, Vec2{-1, 10}}) {
    PointerSnapshot p;
    p.primary_pressed = true;
    p.latest = pos;
    EXPECT_FALSE(count_corner_tap(taps, p, SteadyTime{}));
  }
  PointerSnapshot unknown;
  unknown.primary_pressed = true;
  EXPECT_FALSE(count_corner_tap(taps, unknown, SteadyTime{}));
  EXPECT_EQ(taps.count, 0);
}

TEST(DisplayControlsTimeout, TenWholeSecondsWithoutActivity) {
  const SteadyTime t0{seconds(100)};
  struct Case {
    steady_clock::duration after;
    bool awake;
  };
  // The limit itself already counts as asleep: 9999 ms is awake, 10 s is not. A time before the
  // last activity counts as awake.
  const Case cases[] = {{seconds(0), true}, {milliseconds(9999), true}, {seconds(10), false},
                        {seconds(60), false}, {-seconds(5), true}};
  for (const auto& c : cases) EXPECT_EQ(controls_awake(t0, t0 + c.after), c.awake) << c.after.count();
}

TEST(Input, ActivityAndTheSettingsShortcut) {
  using E = std::vector<shell::Event>;
  // All six go in as one frame, so a single false clears every one of them. The active kinds below
  // go in one at a time, so that none can hide another that fails.
  EXPECT_FALSE(input_has_user_activity(E{move({1, 1}), shell::PointerGoneEvent{}, shell::FocusEvent{true},
                                         shell::CopyEvent{}, shell::PasteEvent{"x"}, shell::ScreenshotEvent{}}));
  for (const auto& e : E{shell::TextEvent{"a"}, shell::KeyEvent{shell::Key::a, false}, press({1, 1}),
                         shell::ZoomEvent{1.1f}, shell::RotateEvent{0.1f}, shell::TouchEvent{}, shell::WheelEvent{}})
    EXPECT_TRUE(input_has_user_activity(E{e})) << e.index();

  shell::Modifiers ctrl, command;
  ctrl.ctrl = true;
  command.command = true;
  EXPECT_TRUE(input_settings_shortcut(E{shell::KeyEvent{shell::Key::f1, true}}));
  EXPECT_TRUE(input_settings_shortcut(E{shell::KeyEvent{shell::Key::comma, true, false, ctrl}}));
  EXPECT_TRUE(input_settings_shortcut(E{shell::KeyEvent{shell::Key::comma, true, false, command}}));
  EXPECT_FALSE(input_settings_shortcut(E{shell::KeyEvent{shell::Key::comma, true}}));
  EXPECT_FALSE(input_settings_shortcut(E{shell::KeyEvent{shell::Key::f1, false}}));
}

TEST(DayOffset, StepsSaturate) {
  constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
  constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
  // A plain addition here would overflow a signed integer, which is undefined behaviour.
  EXPECT_EQ(step_day_offset(MAX, 1), MAX);
  EXPECT_EQ(step_day_offset(MIN, -1), MIN);
  EXPECT_EQ(step_day_offset(-1, 1), 0);
}

TEST(DisplayControls, LabelsFollowTheTestDayAndTheIssues) {
  EXPECT_STREQ(today_button_label(0), "TODAY");
  EXPECT_STREQ(today_button_label(-1), "RESET");
  EXPECT_STREQ(status_button_label(0), "STATUS");
  EXPECT_STREQ(status_button_label(1), "STATUS !");
}
