/*
 * Drives the router with a hand-set clock and a fake set of screens, then checks which moves it
 * asked for and which events it logged. No test sleeps: time passes only when a test adds to the
 * harness clock, so the one-second throttle is exact. The last argument of update is the force
 * flag, which gets past that throttle.
 */
#include "src/external_display/router.h"

#include <gtest/gtest.h>

#include <thread>

#include "src/base/log.h"

using namespace halvoro;
using namespace std::chrono;
using external_display::IosExternalDisplayRouter;
using Mode = config::ExternalDisplayMode;

namespace {

// Stands in for the system's screens. A successful move is recorded and also changes the window's
// screen, so the next update sees its result; a refused one leaves no trace in moves. An empty
// window means there is none to route.
struct FakeScreens final : external_display::Screens {
  std::vector<shell::Display> list{{0, "device", {0, 0, 1280, 720}}};
  std::optional<int> window = 0;
  std::vector<int> moves;
  bool stuck = false;  // the window cannot leave its screen (one of another X desktop)
  std::vector<shell::Display> screens() const override { return list; }
  std::optional<int> window_screen() const override { return window; }
  bool move_window_to(int screen) override {
    if (stuck) return false;
    moves.push_back(screen);
    window = screen;
    return true;
  }
};

// The router's clock reads t through the captured this, so adding to t moves its time forward, and
// a harness must stay where it was built.
struct RouterHarness {
  steady_clock::time_point t{};
  IosExternalDisplayRouter router{[this] { return t; }};
  FakeScreens screens;
  log::CaptureSink sink;

  std::vector<log::Event> routed() const {
    std::vector<log::Event> out;
    for (const auto& e : sink.events())
      if (e.message == "routed iOS board window") out.push_back(e);
    return out;
  }
};

}  // namespace

TEST(ExternalDisplayRouter, AttachAndDetachWithinASecond) {
  RouterHarness h;
  h.router.update(h.screens, Mode::automatic, true);
  EXPECT_TRUE(h.screens.moves.empty());  // already on the main screen: nothing, no log
  EXPECT_TRUE(h.routed().empty());

  h.screens.list.push_back({1, "tv", {1280, 0, 1920, 1080}});
  h.t += milliseconds(500);
  h.router.update(h.screens, Mode::automatic, false);  // throttled
  EXPECT_TRUE(h.screens.moves.empty());
  // Now exactly 1000 ms after the first check, which is enough: the limit lets a full second
  // through.
  h.t += milliseconds(500);
  h.router.update(h.screens, Mode::automatic, false);
  EXPECT_EQ(h.screens.moves, std::vector<int>{1});
  ASSERT_EQ(h.routed().size(), 1u);
  EXPECT_EQ(h.routed()[0].target, "halvoro::external_display");
  EXPECT_EQ(h.routed()[0].fields, (std::vector<log::Field>{{"external", "true"}, {"width", "1920"}, {"height", "1080"}}));

  h.t += seconds(1);
  h.router.update(h.screens, Mode::automatic, false);  // on the target already
  EXPECT_EQ(h.screens.moves.size(), 1u);

  h.screens.list.pop_back();
  h.screens.window = 0;  // the system put it back when the screen went; nothing to do
  h.t += seconds(1);
  h.router.update(h.screens, Mode::automatic, false);
  EXPECT_EQ(h.screens.moves.size(), 1u);
  h.screens.list.push_back({1, "tv", {1280, 0, 1920, 1080}});
  h.screens.window = 1;
  h.screens.list.pop_back();
  // The new screen has id 2 but sits at list position 1, so the expected move to 2 shows that ids
  // are passed on, not positions.
  h.screens.list.push_back({2, "other", {0, 720, 800, 600}});
  h.t += seconds(1);
  h.router.update(h.screens, Mode::automatic, false);  // the first other screen is 2 now
  EXPECT_EQ(h.screens.moves.back(), 2);
}

TEST(ExternalDisplayRouter, ModesThatKeepTheMainScreen) {
  for (Mode mode : {Mode::device_only, Mode::system_mirror}) {
    // A fresh harness for each mode, so the moves, log and throttle of one do not carry over to
    // the other.
    RouterHarness h;
    h.screens.list.push_back({1, "tv", {1280, 0, 1920, 1080}});
    h.screens.window = 1;
    h.router.update(h.screens, mode, true);
    EXPECT_EQ(h.screens.moves, std::vector<int>{0});
    ASSERT_EQ(h.routed().size(), 1u);
    EXPECT_EQ(h.routed()[0].fields[0], (log::Field{"external", "false"}));
    EXPECT_EQ(h.routed()[0].fields[1], (log::Field{"width", "1280"}));
  }
}

// Two screens of one X server: the window is opened on the external one and can never leave it.
// Its routing is logged once, at the first run, and neither repeated nor retried into a line.
TEST(ExternalDisplayRouter, AWindowOpenedOnTheExternalScreenIsLoggedOnceAndAScreenItCannotReachNever) {
  RouterHarness h;
  h.screens.list = {{0, "X screen 0", {0, 0, 1280, 720}}, {1, "X screen 1", {0, 0, 1920, 1080}}};
  h.screens.window = 1;
  h.screens.stuck = true;
  h.router.update(h.screens, Mode::automatic, true);
  // Each round is a full second later and so past the throttle; the single event therefore comes
  // from the router remembering what it logged.
  for (int i = 0; i < 5; ++i) {
    h.t += seconds(1);
    h.router.update(h.screens, Mode::automatic, false);
  }
  ASSERT_EQ(h.routed().size(), 1u);
  EXPECT_EQ(h.routed()[0].fields, (std::vector<log::Field>{{"external", "true"}, {"width", "1920"}, {"height", "1080"}}));
  for (int i = 0; i < 5; ++i) {
    h.t += seconds(1);
    // This mode wants screen 0, but the fake refuses the move. The event count staying at 1 is
    // what shows that a failed move is not logged as a routing.
    h.router.update(h.screens, Mode::device_only, false);  // the main screen is out of its reach
  }
  EXPECT_TRUE(h.screens.moves.empty());
  EXPECT_EQ(h.routed().size(), 1u);
}

TEST(ExternalDisplayRouter, ForceSkipsTheThrottleAndNoWindowMeansNothing) {
  RouterHarness h;
  h.screens.window.reset();
  h.screens.list.push_back({1, "tv", {1280, 0, 1920, 1080}});
  h.router.update(h.screens, Mode::automatic, true);
  EXPECT_TRUE(h.screens.moves.empty());
  h.screens.window = 0;
  // The clock has not moved since the forced run, so this shows that a run that found no window
  // still counts for the throttle.
  h.router.update(h.screens, Mode::automatic, false);  // within the second: throttled
  EXPECT_TRUE(h.screens.moves.empty());
  h.router.update(h.screens, Mode::automatic, true);
  EXPECT_EQ(h.screens.moves, std::vector<int>{1});
}

TEST(ExternalDisplayRouter, AnotherThreadOnlyWarnsAtMostOnceASecond) {
  RouterHarness h;
  h.screens.list.push_back({1, "tv", {1280, 0, 1920, 1080}});
  // Joined before anything is checked, so the harness is never used by two threads at once. Both
  // calls see the same clock value and fall within one second.
  std::thread([&] {
    h.router.update(h.screens, Mode::automatic, false);
    h.router.update(h.screens, Mode::automatic, false);
  }).join();
  EXPECT_TRUE(h.screens.moves.empty());
  int warnings = 0;
  for (const auto& e : h.sink.events())
    if (e.level == log::Level::Warn && e.message == "external display routing must run on the iOS main thread")
      ++warnings;
  EXPECT_EQ(warnings, 1);
  // Even an update refused for its thread leaves a check time behind.
  EXPECT_TRUE(h.router.last_check());
}
