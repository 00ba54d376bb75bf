// The real board program keeps its frames coming while fonts are baked and configurations applied:
// full screen at 1920 × 1080, started on an empty atlas cache, its ticker scrolling so that every
// frame shows something new and is presented. Measured from outside, by the X server's damage
// reports on its window (server milliseconds): the longest gap between two presented frames
// across (a) test days stepped forward by swipes along the top of the screen until a day needs a
// text size not baked yet, (b) config.toml edited to another font (hot reload, apply, a new font
// set baked) and (c) config.toml edited to another theme and language (an apply of everything,
// whose texts may want sizes of their own). The first two are seen to have happened from the
// board's own debug line when it puts a new atlas in, the third on the screen.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/config/app_config.h"
#include "src/ui/theme.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::frame_gaps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Frames come at most this far apart while the ticker runs, whatever the board is doing.
constexpr unsigned long MAX_GAP_MS = 100;
constexpr const char* PUT_IN = "font atlas put in";
constexpr const char* BAKE_STARTED = "font atlas bake started";

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class FrameGaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE(screen_.open());
    ASSERT_TRUE(pointer_.open()) << "the X server lacks its test extension";
    fs::create_directories(documents());
    auto loaded = config::AppConfig::load_or_default(BUNDLED_CONFIG);
    ASSERT_TRUE(loaded);
    config_ = *loaded;
    config_.onboarding_completed = true;
    config_.fullscreen = true;
    config_.weather.enabled = false;  // nothing leaves the machine
    config_.remote_management.enabled = false;
    config_.ui.font.preset = config::FontPreset::noto_sans_hebrew;
    config_.ticker_text = "A ticker that keeps scrolling, so that every frame shows something new • ";
    for (int i = 0; i < 3; ++i) config_.ticker_text += config_.ticker_text;
    // The coming days bring texts of other lengths, which the board fits at other sizes.
    config_.overrides.enabled = true;
    config_.overrides.dir = (data_home_ / "days").string();
    fs::create_directories(config_.overrides.dir);
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (int day = 1; day <= 16; ++day) {
      const std::chrono::year_month_day date{today + std::chrono::days(day)};
      char name[32];
      std::snprintf(name, sizeof name, "%04d-%02d-%02d.toml", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
      // The study lines, one more each day: fitted into their box together, smaller each day.
      std::string study;
      for (int line = 1; line <= day; ++line) study += "שיעור " + std::to_string(line) + ": דף " + std::to_string(line) + "\\n";
      std::ofstream(fs::path(config_.overrides.dir) / name) << "shiurei_limud_he = \"" << study << "\"\n";
    }
    ASSERT_TRUE(config_.save(config_path()));
  }

  fs::path documents() const { return data_home_ / "halvoro"; }
  fs::path config_path() const { return documents() / "config.toml"; }

  std::unique_ptr<BoardProcess> start() {
    auto env = board_environment(data_home_);
    env["HALVORO_LOG"] = "info,halvoro::ui=debug";
    auto board = std::make_unique<BoardProcess>(
        PROGRAM, env, data_home_ / "halvoro.log");
    EXPECT_EQ(board->spawn_error(), "");
    return board;
  }

  // Watches the frames for `d`, reading the damage reports as they come.
  void watch_for(std::chrono::milliseconds d) {
    for (const auto until = std::chrono::steady_clock::now() + d; std::chrono::steady_clock::now() < until;) {
      damage_->poll();
      std::this_thread::sleep_for(20ms);
    }
  }
  // Watches until the board has put in `atlases` atlases and then none for two seconds.
  bool settled_at(BoardProcess& board, std::size_t atlases, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t seen = count_of(board.log(), PUT_IN);
    auto last_change = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      watch_for(200ms);
      const std::size_t now = count_of(board.log(), PUT_IN);
      if (now != seen) {
        seen = now;
        last_change = std::chrono::steady_clock::now();
      }
      if (seen >= atlases && std::chrono::steady_clock::now() - last_change >= 2s) return true;
    }
    return false;
  }
  unsigned long last_frame() { return damage_->poll().empty() ? 0 : damage_->poll().back(); }
  // The longest gap between frames since `from`, printed with what it measured.
  unsigned long longest_since(const std::string& what, unsigned long from) {
    const auto& times = damage_->poll();
    const unsigned long to = times.back();
    const auto frames = std::count_if(times.begin(), times.end(), [&](unsigned long t) { return t >= from; });
    const unsigned long gap = longest_gap(times, from, to);
    std::cout << what << ": " << frames << " frames over " << (to - from) / 1000.0 << " s, longest gap " << gap << " ms"
              << std::endl;
    return gap;
  }
  // A swipe to the left along the top of the screen: the next test day.
  void swipe_to_next_day() {
    pointer_.move(1300, 70);
    pointer_.button(true);
    for (int x = 1300; x >= 900; x -= 40) {
      std::this_thread::sleep_for(15ms);
      pointer_.move(x, 72);
    }
    pointer_.button(false);
  }

  ScreenSession screen_;
  XPointer pointer_;
  testing::TempDir temp_;
  fs::path data_home_ = temp_.path() / "data";
  config::AppConfig config_;
  std::unique_ptr<WindowDamage> damage_;
};

TEST_F(FrameGaps, NoFrameWaitsOnANewTextSizeAFontChangeOrAnApply) {
  auto board = start();
  ASSERT_TRUE(wait_for_first_frame(*board, 180s)) << board->log();
  ASSERT_TRUE(wait_until([&] {
    auto watched = WindowDamage::watch(board->pid());
    if (watched) damage_ = std::move(*watched);
    return damage_ != nullptr;
  }, 30s)) << board->log();
  ASSERT_TRUE(wait_until([&] { return damage_->poll().size() >= 60; }, 60s)) << "the board shows no new frames";

  // The board as it runs on its own, and with the display controls a first touch wakes (their
  // texts may want sizes of their own).
  ASSERT_TRUE(settled_at(*board, 0));
  unsigned long from = last_frame();
  watch_for(3s);
  const unsigned long idle = longest_since("idle, ticker running", from);
  pointer_.move(960, 600);
  pointer_.button(true);
  std::this_thread::sleep_for(60ms);
  pointer_.button(false);
  ASSERT_TRUE(settled_at(*board, 0));

  // (a) Days forward until one needs a size not baked yet; its atlas is baked beside the frames.
  const std::size_t before_days = count_of(board->log(), PUT_IN);
  from = last_frame();
  int days = 0;
  for (; days < 14 && count_of(board->log(), PUT_IN) == before_days; ++days) {
    const std::size_t started = count_of(board->log(), BAKE_STARTED);
    swipe_to_next_day();
    watch_for(1500ms);
    // A bake under way is waited for: a busy machine takes long over it, and the next day's sizes
    // would order another.
    if (count_of(board->log(), BAKE_STARTED) > started) {
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (count_of(board->log(), PUT_IN) == before_days && std::chrono::steady_clock::now() < deadline)
        watch_for(200ms);
    }
  }
  ASSERT_GT(count_of(board->log(), PUT_IN), before_days) << "no day of the next " << days << " needed a new size\n"
                                                         << board->log();
  ASSERT_TRUE(settled_at(*board, before_days + 1));
  const unsigned long day_change = longest_since(std::to_string(days) + " day(s) on, a new size baked", from);

  // (b) Another font by hot reload: read, applied, and the new set baked beside the frames.
  const std::size_t before_font = count_of(board->log(), PUT_IN);
  from = last_frame();
  config_.ui.font.preset = config::FontPreset::david_libre;
  replace_config(config_path(), config_);
  ASSERT_TRUE(settled_at(*board, before_font + 1)) << board->log();
  const unsigned long font_change = longest_since("font changed by hot reload", from);

  // (c) Another theme and language: an apply of everything, seen on the screen in the new theme;
  // the texts of the other language may want sizes of their own.
  from = last_frame();
  config_.ui.theme = config::ThemePreset::classic_dark;
  config_.ui.language = config_.ui.language == config::DisplayLanguage::english ? config::DisplayLanguage::hebrew
                                                                                : config::DisplayLanguage::english;
  replace_config(config_path(), config_);
  const auto dark = ui::theme_colour(0, config::ThemePreset::classic_dark);
  ASSERT_TRUE(wait_until([&] {
    damage_->poll();
    auto shot = capture_window_of(board->pid());
    return shot && colour_share(*shot, Rgb{dark.r, dark.g, dark.b}, 1) >= 0.01;
  }, 60s)) << "the board never showed the new theme\n" << board->log();
  ASSERT_TRUE(settled_at(*board, 0));
  const unsigned long apply = longest_since("theme and language applied by hot reload", from);

  // The limit, unless the board's own frames at idle already come further apart (a build with the
  // sanitizers on a loaded machine): then three of those. A frame that waited for a bake on the
  // frames' thread would wait for several hundred milliseconds of rasterising (more with the
  // sanitizers), an apply's file reading and provider making for their own time.
  // With the sanitizers a bake on the frames' thread costs a second or more, and a loaded machine
  // alone parts frames by a tenth of a second now and then: 300 ms still tells the two apart.
#if defined(__SANITIZE_ADDRESS__)
  constexpr unsigned long FLOOR_MS = 300;
#else
  constexpr unsigned long FLOOR_MS = MAX_GAP_MS;
#endif
  const unsigned long limit = std::max(FLOOR_MS, 3 * idle);
  EXPECT_LE(day_change, limit);
  EXPECT_LE(font_change, limit);
  EXPECT_LE(apply, limit);
  const std::string log = board->log();
  EXPECT_EQ(log.find("failed baking the font atlas"), std::string::npos) << log;
  EXPECT_EQ(log.find("config hot-reload failed"), std::string::npos) << log;
  expect_clean_exit(*board);
}

}  // namespace
}  // namespace halvoro::e2e::frame_gaps
