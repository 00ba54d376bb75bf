// The board application in a real window, driven as a person at the screen would: a touch brings
// up the MENU button, five taps in the top-left corner open the settings window, and MENU then
// STATUS open the System Status window. The screenshots are kept under the build directory's
// artifacts/ for a person to look at.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "lib/shell/image.h"
#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "src/app/frame_schedule.h"
#include "src/app/halvoro_app.h"
#include "support/temp_dir.h"

namespace halvoro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path ARTIFACTS = HALVORO_BINARY_DIR "/artifacts";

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
                std::atomic<std::int64_t>& skip_ms, const std::string& path)
      : script_(std::move(script)), shots_(shots) {
    auto config = config::AppConfig::defaults();
    config.sample_mode = true;
    config.onboarding_completed = true;
    app::Clocks clocks;
    clocks.monotonic_now = [&skip_ms] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(skip_ms.load()); };
    app_ = std::make_unique<app::HalvoroApp>(ctx, config, path, clocks);
  }

  void update(shell::Context& ctx) override {
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event))
        if (const auto* name = std::any_cast<std::string>(&shot->user_data)) shots_[*name] = *shot->image;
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
      {26, corner_tap}, {30, corner_tap}, {34, corner_tap}, {38, corner_tap}, {42, corner_tap},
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
    return std::make_unique<ScriptedBoard>(ctx, script, shots, skip_ms, path);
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

}  // namespace halvoro::e2e
