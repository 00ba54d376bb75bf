// The real board program does its heavy work beside the frame: full screen at 1920 × 1080, started
// on an empty atlas cache. Across (a) test days stepped forward by swipes along the top of the
// screen until a day needs a text size not baked yet, (b) config.toml edited to another font (hot
// reload, apply, a new font set baked) and (c) config.toml edited to another theme and language
// (an apply of everything, whose texts may want sizes of their own), the CPU time of the board's
// main thread is read from outside, from /proc, as the kernel counts it: a scheduler can delay
// that thread but never add to its time. A bake or an apply's preparation done on the frames'
// thread would show there as the cost of one frame: each frame's CPU is read by the present
// logger preloaded into the board, at the main thread's present that ends the frame. Each event's
// stretch is told from the board's own debug lines, with no screenshot inside it; how far apart
// frames came on the screen (a wall-clock figure) is reported by scripts/measure-frame-gaps, not
// asserted here.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/config/app_config.h"
#include "src/ui/theme.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/present_log.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::frame_gaps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* PUT_IN = "font atlas put in";
constexpr const char* BAKE_STARTED = "font atlas bake started";
constexpr const char* APPLIED = "configuration applied";

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The time the board's main thread (its thread id is the process id) has spent on a CPU, in
// milliseconds: the first field of its schedstat, kept by the kernel in nanoseconds.
double main_thread_cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  std::uint64_t ns = 0;
  in >> ns;
  EXPECT_TRUE(in) << "no schedstat for the board's main thread";
  return static_cast<double>(ns) / 1e6;
}

// The whole process's CPU time (every thread, those ended too), in milliseconds.
double process_cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 0; i < 13 && fields >> field; ++i)
    if (i >= 11) ticks += std::stod(field);  // utime, stime
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One event's stretch as the outside observer saw it.
struct Stretch {
  std::string what;
  double main_ms = 0, process_ms = 0, wall_s = 0;
  std::int64_t from = 0, to = 0;  // steady clock, ns
};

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
  fs::path present_log() const { return temp_.path() / "presents.log"; }

  std::unique_ptr<BoardProcess> start() {
    auto env = board_environment(data_home_);
    env["HALVORO_LOG"] = "info,halvoro::ui=debug,halvoro::app=debug";
    env["LD_PRELOAD"] = present_logger_preload();
    env["HALVORO_PRESENT_LOG"] = present_log().string();
    auto board = std::make_unique<BoardProcess>(PROGRAM, env, data_home_ / "halvoro.log");
    EXPECT_EQ(board->spawn_error(), "");
    return board;
  }

  // Waits until the board has logged `line` `times` times and then neither it nor a new atlas for
  // two seconds.
  bool settled_at(BoardProcess& board, const std::string& line, std::size_t times, std::chrono::seconds limit = BUSY_WAIT) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t seen = 0;
    auto last_change = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      const std::string log = board.log();
      const std::size_t now = count_of(log, line) + 1000 * count_of(log, PUT_IN) + 1000000 * count_of(log, BAKE_STARTED);
      if (now != seen) {
        seen = now;
        last_change = std::chrono::steady_clock::now();
      }
      const bool baking = count_of(log, BAKE_STARTED) > count_of(log, PUT_IN);
      if (count_of(log, line) >= times && !baking && std::chrono::steady_clock::now() - last_change >= 2s) return true;
    }
    return false;
  }

  // Runs `event` and waits for `done`, reading the board's CPU on either side.
  template <typename Event, typename Done>
  Stretch measure(BoardProcess& board, std::string what, Event event, Done done) {
    Stretch s{std::move(what)};
    s.from = steady_ns();
    const auto wall = std::chrono::steady_clock::now();
    const double main0 = main_thread_cpu_ms(board.pid()), process0 = process_cpu_ms(board.pid());
    event();
    EXPECT_TRUE(done()) << s.what << "\n" << board.log();
    s.main_ms = main_thread_cpu_ms(board.pid()) - main0;
    s.process_ms = process_cpu_ms(board.pid()) - process0;
    s.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    s.to = steady_ns();
    std::cout << s.what << ": main thread " << s.main_ms << " ms of CPU, the whole board " << s.process_ms << " ms, over "
              << s.wall_s << " s" << std::endl;
    return s;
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
};

TEST_F(FrameGaps, NoFrameWaitsOnANewTextSizeAFontChangeOrAnApply) {
  auto board = start();
  ASSERT_TRUE(wait_for_first_frame(*board, BUSY_WAIT)) << board->log();
  ASSERT_TRUE(settled_at(*board, PUT_IN, 0));
  // The board on its own, to tell its idle frames from an event's work.
  const Stretch idle = measure(*board, "idle", [] {}, [] {
    std::this_thread::sleep_for(4s);
    return true;
  });
  const double idle_rate = idle.main_ms / idle.wall_s;  // ms of CPU a second

  // (a) Days forward until one needs a size not baked yet; each day is one stretch, the one
  // whose atlas was baked beside the frames is the one held to the bound.
  std::optional<Stretch> day_change;
  int days = 0;
  for (; days < 14 && !day_change; ++days) {
    const std::size_t bakes = count_of(board->log(), BAKE_STARTED), put_in = count_of(board->log(), PUT_IN);
    Stretch day = measure(*board, "day " + std::to_string(days + 1), [&] { swipe_to_next_day(); }, [&] {
      std::this_thread::sleep_for(1500ms);
      return settled_at(*board, PUT_IN, put_in);
    });
    if (count_of(board->log(), BAKE_STARTED) > bakes) {
      ASSERT_GT(count_of(board->log(), PUT_IN), put_in) << board->log();
      day.what = std::to_string(days + 1) + " day(s) on, a new size baked";
      day_change = day;
    }
  }
  ASSERT_TRUE(day_change) << "no day of the next " << days << " needed a new size\n" << board->log();

  // (b) Another font by hot reload: read, applied, and the new set baked beside the frames.
  const std::size_t bakes = count_of(board->log(), BAKE_STARTED), applies = count_of(board->log(), APPLIED);
  config_.ui.font.preset = config::FontPreset::david_libre;
  const Stretch font_change = measure(*board, "font changed by hot reload", [&] { replace_config(config_path(), config_); },
                                      [&] { return settled_at(*board, APPLIED, applies + 1); });
  EXPECT_GT(count_of(board->log(), BAKE_STARTED), bakes) << "the new font was not baked beside the frames";

  // (c) Another theme and language: an apply of everything; the texts of the other language may
  // want sizes of their own.
  config_.ui.theme = config::ThemePreset::classic_dark;
  config_.ui.language = config_.ui.language == config::DisplayLanguage::english ? config::DisplayLanguage::hebrew
                                                                                : config::DisplayLanguage::english;
  const Stretch apply = measure(*board, "theme and language applied by hot reload",
                                [&] { replace_config(config_path(), config_); },
                                [&] { return settled_at(*board, APPLIED, applies + 2); });
  // Seen on the screen in the new theme, once the stretch is over.
  const auto dark = ui::theme_colour(0, config::ThemePreset::classic_dark);
  auto shot = capture_window_of(board->pid());
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_GE(colour_share(*shot, Rgb{dark.r, dark.g, dark.b}, 1), 0.01) << "the board never showed the new theme";

  // What one frame of an event may cost the main thread: putting a new atlas in, uploading a band
  // of it, laying the texts out again with it; tens of milliseconds (more with the sanitizers).
  // Held to three quarters of what the day's bake cost the board's other threads in the same run
  // (a bake done on the main thread would put all of it into one frame, and leave next to nothing
  // beside it), or to a floor below any bake of the board's atlas (several hundred milliseconds in
  // a Release build, more than a second with the sanitizers). Frames, not the whole stretch: how
  // many frames a swipe or a bake's wait draws is the scheduler's.
  constexpr double FLOOR_MS = cpu_bound_ns(100, 300) / 1e6;
  const double beside_rate = (idle.process_ms - idle.main_ms) / idle.wall_s;
  const double bake_beside = day_change->process_ms - day_change->main_ms - beside_rate * day_change->wall_s;
  const double bound = std::max(FLOOR_MS, 0.75 * bake_beside);
  std::cout << "the day's bake beside the frames: " << bake_beside << " ms of CPU; bound " << bound << " ms" << std::endl;
  const auto frames = frames_of(present_log());
  std::cout << "idle: " << work_in(frames, idle.from, idle.to) << std::endl;
  for (const Stretch* s : std::initializer_list<const Stretch*>{&*day_change, &font_change, &apply}) {
    const Work work = work_in(frames, s->from, s->to);
    std::cout << s->what << ": " << s->main_ms - idle_rate * s->wall_s << " ms of the main thread's CPU beyond its idle frames; "
              << work << std::endl;
    EXPECT_GT(work.frames, 0u) << s->what << ": the logger saw no frame";
    EXPECT_LE(work.largest / 1e6, bound) << s->what << ": " << work;
  }
  const std::string log = board->log();
  EXPECT_EQ(log.find("failed baking the font atlas"), std::string::npos) << log;
  EXPECT_EQ(log.find("config hot-reload failed"), std::string::npos) << log;
  expect_clean_exit(*board);
}

}  // namespace
}  // namespace halvoro::e2e::frame_gaps
