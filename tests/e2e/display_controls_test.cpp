// The board application in a real window, driven as a person at the screen would: a touch brings
// up the MENU button, five taps in the top-left corner open the settings window, and MENU then
// STATUS open the System Status window. The screenshots are kept under the build directory's
// artifacts/ for a person to look at.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "lib/shell/image.h"
#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "src/app/frame_schedule.h"
#include "src/app/halvoro_app.h"
#include "src/config/app_config.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::display_controls {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Share of the rectangle's pixels within `tolerance` of the colour in every channel.
double share(const shell::Image& image, int x0, int y0, int x1, int y1, std::array<int, 3> rgb, int tolerance = 6) {
  int hits = 0, all = 0;
  for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
      const auto p = image.pixel(x, y);
      ++all;
      if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
          std::abs(p[2] - rgb[2]) <= tolerance)
        ++hits;
    }
  return all == 0 ? 0.0 : double(hits) / all;
}

// Runs the board and a script of steps keyed by frame number; keeps the screenshots by name.
class ScriptedBoard final : public shell::App {
 public:
  using Step = std::function<void(shell::Context&, app::HalvoroApp&)>;

  ScriptedBoard(shell::Context& ctx, std::map<std::uint64_t, Step> script, std::map<std::string, shell::Image>& shots,
                std::atomic<std::int64_t>& skip_ms, std::atomic<std::int64_t>& held_ms, const std::string& path)
      : script_(std::move(script)), shots_(shots) {
    auto config = config::AppConfig::defaults();
    config.sample_mode = true;
    config.onboarding_completed = true;
    app::Clocks clocks;
    // The steady clock moved on by `skip_ms`; standing still at `held_ms` while that is set.
    clocks.monotonic_now = [&skip_ms, &held_ms] {
      if (const std::int64_t held = held_ms.load(); held >= 0)
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(held));
      return std::chrono::steady_clock::now() + std::chrono::milliseconds(skip_ms.load());
    };
    app_ = std::make_unique<app::HalvoroApp>(ctx, config, path, clocks);
  }

  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event))
        if (const auto* name = std::any_cast<std::string>(&shot->user_data)) shots_[*name] = shot->image();
    app_->update(ctx);
    if (auto it = script_.find(ctx.frame_index()); it != script_.end()) it->second(ctx, *app_);
    ctx.request_repaint_after(app::FRAME_SECONDS);  // the script counts frames, not seconds
  }
  std::array<std::uint8_t, 4> clear_color() const override { return app_->clear_color(); }

 private:
  std::unique_ptr<app::HalvoroApp> app_;
  std::map<std::uint64_t, Step> script_;
  std::map<std::string, shell::Image>& shots_;
};

}  // namespace

TEST(DisplayControlsOnScreen, TouchMenuCornerTapsAndSystemStatus) {
  halvoro::testing::TempDir tmp;
  std::map<std::string, shell::Image> shots;
  std::atomic<std::int64_t> skip_ms{0};
  // The five corner taps must come within two seconds of each other on the board's clock; spaced
  // by frames, they would not on a loaded machine. The clock stands still while they are made.
  std::atomic<std::int64_t> held_ms{-1};
  const auto board_now_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               (std::chrono::steady_clock::now() + std::chrono::milliseconds(skip_ms.load())).time_since_epoch())
        .count();
  };
  auto hold_clock = [&](shell::Context&, app::HalvoroApp&) { held_ms = board_now_ms(); };
  auto release_clock = [&](shell::Context&, app::HalvoroApp&) {
    skip_ms += held_ms.load() - board_now_ms();  // the clock goes on from where it stood
    held_ms = -1;
  };
  bool settings_opened = false, status_opened = false, settings_closed = false;
  float width = 0;
  auto shot = [](const char* name) { return [name](shell::Context& ctx, app::HalvoroApp&) { ctx.request_screenshot(std::string(name)); }; };
  auto corner_tap = [](shell::Context&, app::HalvoroApp&) { shell::inject::click({20, 20}); };
  // The MENU button and, once the panel is open, STATUS at its right end (points from the right).
  auto click_from_right = [&width](float dx, float y) {
    return [&width, dx, y](shell::Context& ctx, app::HalvoroApp&) {
      width = ctx.content_rect().width();
      shell::inject::click({width - dx, y});
    };
  };

  std::map<std::uint64_t, ScriptedBoard::Step> script = {
      {12, [&](shell::Context&, app::HalvoroApp&) { skip_ms += 11'000; }},  // ten idle seconds pass
      {14, shot("idle")},
      {16, [](shell::Context&, app::HalvoroApp&) { shell::inject::touch({0.5f, 0.6f}, shell::TouchPhase::start); }},
      {17, [](shell::Context&, app::HalvoroApp&) { shell::inject::touch({0.5f, 0.6f}, shell::TouchPhase::end); }},
      {22, shot("touched")},
      {25, hold_clock},
      {26, corner_tap}, {30, corner_tap}, {34, corner_tap}, {38, corner_tap}, {42, corner_tap},
      {44, release_clock},
      {48, [&](shell::Context& ctx, app::HalvoroApp& a) {
         settings_opened = a.editor().settings_open;
         ctx.request_screenshot(std::string("settings"));
       }},
      {50, [](shell::Context&, app::HalvoroApp&) { shell::inject::key_tap(shell::Key::escape); }},
      {54, [&](shell::Context&, app::HalvoroApp& a) { settings_closed = !a.editor().settings_open; }},
      {56, click_from_right(12 + 4 + 36, 12 + 4 + 18)},
      {64, click_from_right(12 + 4 + 41, 12 + 4 + 19)},
      {74, [&](shell::Context& ctx, app::HalvoroApp& a) {
         status_opened = a.status_open;
         ctx.request_screenshot(std::string("status"));
       }},
      {78, [](shell::Context& ctx, app::HalvoroApp&) { ctx.request_close(); }},
  };

  shell::Options options;
  options.title = "Halvoro display controls";
  options.width = 1280;
  options.height = 720;
  options.vsync = false;
  options.max_frames = 200;
  const auto path = (tmp / "config.toml").string();
  auto result = shell::run(options, [&](shell::Context& ctx) {
    return std::make_unique<ScriptedBoard>(ctx, script, shots, skip_ms, held_ms, path);
  });
  ASSERT_TRUE(result.has_value()) << result.error();

  std::error_code ec;
  fs::create_directories(ARTIFACTS, ec);
  for (const auto& [name, image] : shots) (void)shell::write_png((ARTIFACTS / ("display_controls_" + name + ".png")).string(), image);

  ASSERT_TRUE(shots.contains("idle") && shots.contains("touched") && shots.contains("status"));
  const auto& idle = shots.at("idle");
  const auto& touched = shots.at("touched");
  // The MENU button's amber fill, 72 × 36 points under the top-right corner.
  const std::array<int, 3> MENU_FILL{238, 187, 78};
  const int right = touched.width - 12 - 4;
  EXPECT_LT(share(idle, right - 72, 16, right, 52, MENU_FILL), 0.05);
  EXPECT_GT(share(touched, right - 72, 16, right, 52, MENU_FILL), 0.4);

  EXPECT_TRUE(settings_opened);
  EXPECT_TRUE(settings_closed);
  EXPECT_TRUE(status_opened);
  // The badges' green "OK" shows in the status window (a few dozen pixels of small text, their
  // smoothed edges blending into the window's dark fill; the board itself has no such green).
  const auto& status = shots.at("status");
  EXPECT_GT(share(status, 0, 0, status.width, status.height, {53, 171, 112}, 40) * status.width * status.height, 20);
}

}  // namespace halvoro::e2e::display_controls

// The real board program, full screen on a 1024 x 600 screen of its own, driven through the X
// server: MENU then STATUS open the System Status window, by a mouse's clicks and by a finger's taps
// (a press, small moves within a tap's slop 30 ms apart, a release).
namespace halvoro::e2e::display_controls {
namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 600;

void tap_at(XPointer& pointer, int x, int y, bool finger) {
  pointer.move(x, y);
  pointer.button(true);
  if (finger) {
    for (int i = 1; i <= 10; ++i) {
      std::this_thread::sleep_for(30ms);
      pointer.move(x + (i % 3) - 1, y + (i % 2));
    }
  } else {
    std::this_thread::sleep_for(80ms);
  }
  pointer.button(false);
}

// Pixels of the status badges' green "OK": the System Status window is on screen.
int status_green_pixels(const shell::Image& image) {
  return static_cast<int>(colour_share(image, {53, 171, 112}, 40) * image.width * image.height);
}

class StatusOnRealProgram : public ::testing::TestWithParam<bool> {};

TEST_P(StatusOnRealProgram, MenuThenStatusOpensTheSystemStatusWindow) {
  const bool finger = GetParam();
  OwnScreen screen(SCREEN_W, SCREEN_H);
  ASSERT_FALSE(screen.name().empty()) << screen.error();
  const halvoro::testing::ScopedEnv display("DISPLAY", screen.name().c_str());
  ScreenSession session;
  ASSERT_TRUE(session.open());
  XPointer pointer;
  ASSERT_TRUE(pointer.open()) << "the X server lacks its test extension";

  halvoro::testing::TempDir tmp;
  const fs::path documents = tmp / "data" / "halvoro";
  fs::create_directories(documents);
  auto config = config::AppConfig::defaults();
  config.onboarding_completed = true;
  config.sample_mode = true;
  config.weather.enabled = false;
  config.fullscreen = true;
  ASSERT_TRUE(config.save(documents / "config.toml"));
  BoardProcess board(PROGRAM,
                     {{"XDG_DATA_HOME", (tmp / "data").string()},
                      {"DISPLAY", screen.name()},
                      {"LSAN_OPTIONS", "suppressions=" HALVORO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"},
                      {"HALVORO_CONFIG", std::nullopt},
                      {"HALVORO_CONFIG_DIR", std::nullopt},
                      {"HALVORO_RESOURCE_DIR", std::nullopt}},
                     tmp / "board.log");
  ASSERT_TRUE(board.spawn_error().empty()) << board.spawn_error();

  ScreenArea area;
  std::expected<shell::Image, std::string> shot = std::unexpected(std::string("not taken"));
  ASSERT_TRUE(wait_until(
      [&] {
        shot = capture_window_of(board.pid(), &area);
        return shot && area.width == SCREEN_W && area.height == SCREEN_H;
      },
      BUSY_WAIT))
      << (shot ? "window " + std::to_string(area.width) + "x" + std::to_string(area.height) : shot.error()) << "\n"
      << board.log();
  // The taps wait for the board to draw: a mapped window is not yet a drawn one.
  ASSERT_TRUE(wait_for_first_frame(board, BUSY_WAIT)) << board.log();
  const int right = area.x + area.width - 12 - 4;
  const int top = area.y + 12 + 4;
  const std::array<int, 3> MENU_FILL{238, 187, 78};
  // A first touch wakes the controls; MENU shows in its amber.
  tap_at(pointer, area.x + area.width / 2, area.y + area.height / 2, finger);
  ASSERT_TRUE(wait_until(
      [&] {
        shot = capture_window_of(board.pid());
        return shot && share(*shot, right - 72 - area.x, top - area.y, right - area.x, top + 36 - area.y, MENU_FILL) > 0.4;
      },
      BUSY_WAIT))
      << "no MENU button\n"
      << board.log();
  tap_at(pointer, right - 36, top + 18, finger);
  // The panel replaces MENU; STATUS is its rightmost button.
  ASSERT_TRUE(wait_until(
      [&] {
        shot = capture_window_of(board.pid());
        return shot && share(*shot, right - 72 - area.x, top - area.y, right - area.x, top + 36 - area.y, MENU_FILL) < 0.05;
      },
      BUSY_WAIT))
      << "MENU did not open the panel\n"
      << board.log();
  tap_at(pointer, right - 41, top + 19, finger);
  const bool opened = wait_until(
      [&] {
        shot = capture_window_of(board.pid());
        return shot && status_green_pixels(*shot) > 20;
      },
      BUSY_WAIT);
  if (shot) {
    std::error_code ec;
    fs::create_directories(ARTIFACTS, ec);
    (void)shell::write_png((ARTIFACTS / (std::string("real_program_status_") + (finger ? "finger" : "mouse") + ".png")).string(),
                           *shot);
  }
  EXPECT_TRUE(opened) << "no System Status window\n" << board.log();
  EXPECT_TRUE(board.stop(SIGTERM, EXIT_LIMIT).has_value());
}

INSTANTIATE_TEST_SUITE_P(Pointer, StatusOnRealProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("finger") : std::string("mouse"); });

}  // namespace
}  // namespace halvoro::e2e::display_controls
