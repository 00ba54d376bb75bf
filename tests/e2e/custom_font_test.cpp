// The real board program given damaged copies of a real font as its custom font, at start-up and
// by a hot reload of config.toml: it keeps running, says once per file that it refused it, and
// draws its text in the bundled fonts, as a viewer sees it on the screen. A sound font is still
// taken and drawn.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lib/shell/image.h"
#include "src/config/app_config.h"
#include "src/ui/kit/font_verdicts.h"
#include "src/ui/theme.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"
#include "ui/kit/damaged_fonts.h"

namespace halvoro::e2e::custom_font {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using config::ThemePreset;


constexpr ThemePreset THEME = ThemePreset::heritage;
constexpr int TOLERANCE = 1;

void save_artifact(const shell::Image& image, const std::string& name) {
  std::error_code ec;
  fs::create_directories(ARTIFACTS, ec);
  (void)shell::write_png((ARTIFACTS / name).string(), image);
}

// Where the board's text is: pixels in the colours it writes its texts in (card titles, the clock,
// the rows). Glyphs' cores are drawn in the exact colour.
std::vector<bool> ink(const shell::Image& image) {
  std::vector<bool> out(static_cast<std::size_t>(image.width) * image.height, false);
  std::vector<Rgb> colours;
  for (std::size_t role : {4u, 7u}) {
    const auto c = ui::theme_colour(role, THEME);
    colours.push_back({c.r, c.g, c.b});
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = image.rgba.data() + i * 4;
    for (const Rgb& c : colours) {
      if (std::abs(p[0] - c[0]) <= TOLERANCE && std::abs(p[1] - c[1]) <= TOLERANCE && std::abs(p[2] - c[2]) <= TOLERANCE) {
        out[i] = true;
      }
    }
  }
  return out;
}

// How far the text of `shot` is from the text of `reference` drawn in the bundled fonts: the share
// of the reference's ink pixels that are not ink in `shot`. The same fonts differ only where the
// clock, the scrolling panels and the ticker moved on; other glyphs miss most of the reference's
// ink, and a board without text misses all of it.
double ink_missed(const shell::Image& reference, const shell::Image& shot) {
  if (reference.width != shot.width || reference.height != shot.height) return 1.0;
  const auto a = ink(reference);
  const auto b = ink(shot);
  std::size_t total = 0, missed = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i]) continue;
    ++total;
    if (!b[i]) ++missed;
  }
  return total == 0 ? 1.0 : static_cast<double>(missed) / static_cast<double>(total);
}

double ink_share(const shell::Image& image) {
  const auto a = ink(image);
  return static_cast<double>(std::count(a.begin(), a.end(), true)) / static_cast<double>(a.size());
}

// Drawn in the bundled fonts, the board's text matches the reference's but for what moved.
constexpr double SAME_FONTS = 0.25;
// In another font most of it is elsewhere.
constexpr double OTHER_FONT = 0.5;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class CustomFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    // The X server resets when the previous test's last connection closes; a connection made
    // during the reset fails, so it is tried again.
    ASSERT_TRUE(wait_until([&] { return screen_.emplace().open(); }, BUSY_WAIT)) << "cannot open X display " << std::getenv("DISPLAY");
    const std::string real = testing::read_file(testing::REAL_FONT);
    good_ = temp_.write("fonts/good.ttf", real).string();
    damaged_ = {
        temp_.write("fonts/inverted-after-header.ttf", testing::inverted_after_header(real)).string(),
        temp_.write("fonts/second-half-erased.ttf", testing::second_half_erased(real)).string(),
        temp_.write("fonts/outlines-inverted.ttf", testing::outlines_inverted(real)).string(),
    };
  }

  fs::path documents() const { return data_home_ / "halvoro"; }
  fs::path config_path() const { return documents() / "config.toml"; }

  // An owner who finished the wizard (so the board shows, and the file is watched).
  config::AppConfig configuration(std::optional<std::string> custom_font) {
    auto cfg = read_config(BUNDLED_CONFIG);
    cfg.onboarding_completed = true;
    cfg.ui.theme = THEME;
    if (custom_font) cfg.ui.font = {config::FontPreset::custom, *custom_font};
    return cfg;
  }

  std::unique_ptr<BoardProcess> start(const config::AppConfig& cfg) {
    fs::create_directories(documents());
    replace_config(config_path(), cfg);
    auto board = std::make_unique<BoardProcess>(
        PROGRAM,
        board_environment(data_home_),
        data_home_ / fmt::format("halvoro-{}.log", ++runs_));
    EXPECT_EQ(board->spawn_error(), "");
    return board;
  }

  // The board's window once it shows the theme, then a moment for the fonts and the day data.
  shell::Image settled(BoardProcess& board, const std::string& name) {
    std::expected<shell::Image, std::string> last = std::unexpected(std::string("no screenshot taken"));
    const Rgb background = [] {
      const auto c = ui::theme_colour(0, THEME);
      return Rgb{c.r, c.g, c.b};
    }();
    const bool shown = wait_until(
        [&] {
          last = capture_window_of(board.pid());
          return last && colour_share(*last, background, TOLERANCE) >= 0.01 && ink_share(*last) > 0;
        },
        BUSY_WAIT);
    EXPECT_TRUE(shown) << (last ? "" : last.error()) << "\n" << board.log();
    if (!shown) return {};
    std::this_thread::sleep_for(2s);
    if (auto again = capture_window_of(board.pid())) last = std::move(again);
    save_artifact(*last, "custom_font_" + name + ".png");
    return *last;
  }

  static std::string warning_for(const std::string& path) {
    return "WARN halvoro::ui: failed reading custom font " + path + ": ";
  }

  // The line comes from a bake beside the frames, below their priority: on two cores shared with
  // busy programs it can take minutes.
  bool wait_for_line(BoardProcess& board, const std::string& line) {
    return wait_until([&] { return board.log().find(line) != std::string::npos || !board.running(); }, BUSY_WAIT) &&
           board.running();
  }

  std::optional<ScreenSession> screen_;
  testing::TempDir temp_;
  fs::path data_home_ = temp_.path() / "data";
  std::string good_;
  std::vector<std::string> damaged_;
  int runs_ = 0;
};

TEST_F(CustomFont, DamagedFontsAreRefusedAtStartAndByHotReloadAndTheBundledFontsDraw) {
  // The board in its bundled fonts, for comparison.
  shell::Image reference;
  {
    auto board = start(configuration(std::nullopt));
    reference = settled(*board, "reference");
    ASSERT_GT(reference.width, 0);
    expect_clean_exit(*board);
  }
  // Each damaged file once at start-up, then the next one by hot reload.
  for (std::size_t i = 0; i < damaged_.size(); ++i) {
    const std::string& first = damaged_[i];
    const std::string& next = damaged_[(i + 1) % damaged_.size()];
    const std::string name = fs::path(first).stem().string();
    SCOPED_TRACE(name);
    fs::remove_all(documents());
    auto cfg = configuration(first);
    auto board = start(cfg);

    const shell::Image at_start = settled(*board, name + "_at_start");
    ASSERT_GT(at_start.width, 0) << board->log();
    EXPECT_LE(ink_missed(reference, at_start), SAME_FONTS);
    EXPECT_EQ(count(board->log(), warning_for(first)), 1u) << board->log();

    cfg.ui.font.custom_path = next;
    replace_config(config_path(), cfg);
    ASSERT_TRUE(wait_for_line(*board, warning_for(next))) << board->log();
    const shell::Image reloaded = settled(*board, fs::path(next).stem().string() + "_by_hot_reload");
    ASSERT_GT(reloaded.width, 0) << board->log();
    EXPECT_LE(ink_missed(reference, reloaded), SAME_FONTS);
    EXPECT_TRUE(board->running()) << board->log();

    expect_clean_exit(*board);
    const std::string log = board->log();
    EXPECT_EQ(count(log, warning_for(first)), 1u) << log;
    EXPECT_EQ(count(log, warning_for(next)), 1u) << log;
    EXPECT_EQ(count(log, "WARN"), 2u) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  }
}

TEST_F(CustomFont, ASoundFontIsCheckedAndDrawnByHotReloadAndAtStart) {
  auto cfg = configuration(std::nullopt);
  auto board = start(cfg);
  const shell::Image reference = settled(*board, "sound_reference");
  ASSERT_GT(reference.width, 0);

  // By hot reload: checked in the background, drawn once the check said so, the verdict kept
  // beside the configuration.
  const std::string copy = temp_.write("fonts/copy.ttf", testing::read_file(good_)).string();
  cfg.ui.font = {config::FontPreset::custom, copy};
  replace_config(config_path(), cfg);
  const fs::path verdicts = documents() / ui::kit::FONT_VERDICTS_FILE;
  ASSERT_TRUE(wait_until([&] { return fs::exists(verdicts) || !board->running(); }, BUSY_WAIT)) << board->log();
  EXPECT_NE(testing::read_file(verdicts).find("\"drawable\": true"), std::string::npos) << testing::read_file(verdicts);
  // The fonts are installed again at the next frame and baked beside the frames, by a worker that
  // yields to them: on a busy machine that takes a while.
  shell::Image reloaded;
  EXPECT_TRUE(wait_until(
      [&] {
        auto shot = capture_window_of(board->pid());
        if (shot) reloaded = std::move(*shot);
        return shot && ink_missed(reference, reloaded) > OTHER_FONT;
      },
      BUSY_WAIT))
      << board->log();
  save_artifact(reloaded, "custom_font_sound_by_hot_reload.png");
  expect_clean_exit(*board);
  EXPECT_EQ(board->log().find("WARN"), std::string::npos) << board->log();

  // At start-up, in a fresh documents directory: checked before the first frame, which is in it.
  fs::remove_all(documents());
  cfg.ui.font.custom_path = good_;
  auto again = start(cfg);
  const shell::Image at_start = settled(*again, "sound_at_start");
  EXPECT_GT(ink_missed(reference, at_start), OTHER_FONT);
  EXPECT_LE(ink_missed(reloaded, at_start), SAME_FONTS);
  expect_clean_exit(*again);
  EXPECT_EQ(again->log().find("WARN"), std::string::npos) << again->log();
  EXPECT_NE(testing::read_file(verdicts).find(good_), std::string::npos);
}

}  // namespace
}  // namespace halvoro::e2e::custom_font
