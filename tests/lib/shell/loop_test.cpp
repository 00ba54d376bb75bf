// The frame loop: sleeping until a deadline or an event, closing, signals, the input clock.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <optional>
#include <vector>

#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "shell_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first frames see the window's own start-up events; tests of waking start after them.
constexpr std::uint64_t SETTLED = 4;

void settle(shell::Context& ctx) { ctx.request_repaint_after(0.05); }

// Counts every event SDL takes in, those the shell turns into none of its own included (a late
// expose or focus change of the window wakes a frame too).
int count_sdl_event(void* count, SDL_Event*) {
  static_cast<std::atomic<int>*>(count)->fetch_add(1);
  return 1;
}

TEST(Loop, RepaintAfterWakesTheLoopWithoutAnyEvent) {
  // Other windows on the same X server may send real events, and a loaded machine may deliver the
  // window's own late; frames they wake ask again for the rest of the wait, and only a frame
  // without any event since the last ask counts as woken by the deadline.
  constexpr double WAIT = 0.3;
  // Far enough on that a loaded machine's late wake-up cannot be taken for it.
  constexpr double LATER = 30.0;
  Clock::time_point asked;
  std::atomic<int> sdl_events{0};
  int seen = 0;
  std::optional<double> woken_after;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    if (ctx.frame_index() < SETTLED) return settle(ctx);
    if (ctx.frame_index() == SETTLED) {
      SDL_AddEventWatch(count_sdl_event, &sdl_events);
      seen = sdl_events.load();
      asked = Clock::now();
      ctx.request_repaint_after(WAIT + LATER);
      ctx.request_repaint_after(WAIT);  // the earliest deadline counts
      return;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - asked).count();
    const bool evented = !ctx.events().empty() || sdl_events.load() != seen;
    seen = sdl_events.load();
    if (evented && elapsed < WAIT) return ctx.request_repaint_after(WAIT - elapsed);
    woken_after = elapsed;
    ctx.request_close();
  });
  SDL_DelEventWatch(count_sdl_event, &sdl_events);
  ASSERT_TRUE(woken_after.has_value());
  EXPECT_GE(*woken_after, WAIT - 0.01) << "the loop ran a frame before the deadline";
  EXPECT_LT(*woken_after, WAIT + LATER) << "the later deadline was used";
}

TEST(Loop, AnEventWakesALoopWaitingWithoutDeadline) {
  std::thread pusher;
  std::optional<shell::Vec2> moved_to;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    if (ctx.frame_index() < SETTLED) return settle(ctx);
    if (ctx.frame_index() == SETTLED) {
      pusher = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shell::inject::pointer_move({33, 44});
      });
      return;  // no repaint asked: only the event can wake the loop
    }
    for (const auto& event : ctx.events()) {
      const auto* m = std::get_if<shell::PointerMovedEvent>(&event);
      if (m && m->pos == shell::Vec2{33, 44}) moved_to = m->pos;  // not the real pointer's moves
    }
    if (moved_to) ctx.request_close();
  });
  pusher.join();
  ASSERT_TRUE(moved_to.has_value());
  EXPECT_EQ(*moved_to, (shell::Vec2{33, 44}));
}

TEST(Loop, AWakeFromAnotherThreadRunsAFrame) {
  // A worker that finished calls shell::wake; the loop, waiting for a deadline far off, runs a
  // frame at once. Frames woken by other windows' events before the wake ask again.
  constexpr double FAR_OFF = 60.0;
  std::thread worker;
  std::atomic<bool> woke{false};
  Clock::time_point asked;
  std::optional<double> ran_after;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    if (ctx.frame_index() < SETTLED) return settle(ctx);
    if (ctx.frame_index() == SETTLED) {
      asked = Clock::now();
      worker = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        woke = true;
        shell::wake();
      });
      return ctx.request_repaint_after(FAR_OFF);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!woke) return ctx.request_repaint_after(FAR_OFF - elapsed);
    ran_after = elapsed;
    ctx.request_close();
  });
  worker.join();
  ASSERT_TRUE(ran_after.has_value());
  EXPECT_LT(*ran_after, FAR_OFF - 1.0) << "the frame waited for its deadline";
}

TEST(Loop, SigtermEndsTheLoopNormallyAndRestoresTheHandler) {
  std::thread killer;
  std::uint64_t frames = 0;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    frames = ctx.frame_index() + 1;
    if (ctx.frame_index() < SETTLED) return settle(ctx);
    if (ctx.frame_index() == SETTLED) {
      killer = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGTERM);
      });
    }
  });
  killer.join();
  EXPECT_GE(frames, SETTLED + 1);
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(Loop, CloseRequestsAndFrameLimitsEndTheLoop) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> max_frames;
    std::optional<std::uint64_t> close_in;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {"frame limit", 5, std::nullopt, 5},
      {"close request", std::nullopt, 2, 3},
      {"injected quit", std::nullopt, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = shell_test::window_options();
    options.max_frames = c.max_frames ? c.max_frames : std::optional<std::uint64_t>(100);
    std::uint64_t frames = 0;
    const bool quit_by_event = !c.max_frames && !c.close_in;
    shell_test::run_app(options, [&](shell::Context& ctx) {
      frames = ctx.frame_index() + 1;
      if (c.close_in && ctx.frame_index() == *c.close_in) ctx.request_close();
      if (quit_by_event && ctx.frame_index() == 2) shell::inject::quit();
      ctx.request_repaint();
    });
    EXPECT_EQ(frames, c.frames);
  }
}

TEST(Loop, InputClockAndTimeStepFollowTheClock) {
  double now = 10.0;
  std::vector<std::pair<double, float>> seen;
  auto options = shell_test::window_options();
  options.clock = [&] { return now; };
  options.max_frames = 4;
  shell_test::run_app(options, [&](shell::Context& ctx) {
    seen.emplace_back(ctx.time(), ctx.dt());
    now += ctx.frame_index() == 1 ? -1.0 : 0.25;  // a clock that steps back gives a zero step
    ctx.request_repaint();
  });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_DOUBLE_EQ(seen[0].first, 10.0);
  EXPECT_FLOAT_EQ(seen[0].second, 1.0f / 60.0f);
  EXPECT_DOUBLE_EQ(seen[1].first, 10.25);
  EXPECT_FLOAT_EQ(seen[1].second, 0.25f);
  EXPECT_DOUBLE_EQ(seen[2].first, 9.25);
  EXPECT_FLOAT_EQ(seen[2].second, 0.0f);
  EXPECT_FLOAT_EQ(seen[3].second, 0.25f);
}

TEST(Loop, ClipboardOutputReachesTheSystemClipboard) {
  std::string pasted;
  bool injected = false;
  auto options = shell_test::window_options();
  options.before_frame = [&](shell::Context& ctx) {
    if (ctx.frame_index() == 2 && !injected) injected = shell::inject::key_tap(shell::Key::v, {.ctrl = true});
  };
  shell_test::run_app(options, [&](shell::Context& ctx) {
    if (ctx.frame_index() == 1) ctx.copy_text("kopie: תורה");
    for (const auto& event : ctx.events()) {
      if (const auto* p = std::get_if<shell::PasteEvent>(&event)) pasted = p->text;
    }
    if (!pasted.empty() || ctx.frame_index() > 10) ctx.request_close();
    ctx.request_repaint();
  });
  ASSERT_TRUE(injected);
  EXPECT_EQ(pasted, "kopie: תורה");
}

}  // namespace
