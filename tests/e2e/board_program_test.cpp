// The real board program on the test's X display: the first start in a fresh documents directory,
// the board drawn in its theme, a hot reload of config.toml seen on screen, and a clean end on
// SIGTERM. Screenshots are taken from this process through the X server, as a viewer would see it.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include "lib/shell/image.h"
#include "src/app/board/payment_qr.h"
#include "src/config/app_config.h"
#include "src/ui/theme.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"
#include "ui_display/qr_reader.h"

namespace halvoro::e2e::board_program {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using config::ThemePreset;


// Channel tolerance of a screen pixel against a palette colour (the X screen is 24-bit, exact).
constexpr int TOLERANCE = 1;
// The board's background shows between its panels; on a drawn board it covers several percent of
// the screen, while no other surface of the same colour exists in the other theme.
constexpr double SHOWN = 0.01;
constexpr double ABSENT = 0.002;

Rgb background_of(ThemePreset theme) {
  const auto c = ui::theme_colour(0, theme);
  return {c.r, c.g, c.b};
}

void save_artifact(const shell::Image& image, const std::string& name) {
  std::error_code ec;
  fs::create_directories(ARTIFACTS, ec);
  (void)shell::write_png((ARTIFACTS / name).string(), image);
}

// Pixels in the colours the board writes its texts in (the card titles and the clock, the rows).
// Glyphs' cores are drawn in the exact colour: the board's texts make about 0.09 % of the screen,
// a board without text almost none.
constexpr double TEXT_SHOWN = 0.0003;
double text_share(const shell::Image& image, ThemePreset theme) {
  double share = 0;
  for (std::size_t role : {4u, 7u}) {
    const auto c = ui::theme_colour(role, theme);
    share += colour_share(image, Rgb{c.r, c.g, c.b}, TOLERANCE);
  }
  return share;
}

std::string shares(const shell::Image& image) {
  return fmt::format("heritage background {:.4f}, paper_light background {:.4f}",
                     colour_share(image, background_of(ThemePreset::heritage), TOLERANCE),
                     colour_share(image, background_of(ThemePreset::paper_light), TOLERANCE));
}

// Where a screenshot's colours are: the commonest ones and the share of the theme's background in
// each quarter of the height, so a picture without text tells a frame drawn without it from one
// shown only in part.
std::string colours_of(const shell::Image& image, ThemePreset theme) {
  std::map<std::uint32_t, std::size_t> counts;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    ++counts[(std::uint32_t{image.rgba[i]} << 16) | (std::uint32_t{image.rgba[i + 1]} << 8) | image.rgba[i + 2]];
  std::vector<std::pair<std::size_t, std::uint32_t>> common;
  for (const auto& [colour, count] : counts) common.emplace_back(count, colour);
  std::sort(common.rbegin(), common.rend());
  const double pixels = std::max<double>(1, static_cast<double>(image.rgba.size() / 4));
  std::string out = "commonest colours:";
  for (std::size_t i = 0; i < std::min<std::size_t>(6, common.size()); ++i)
    out += fmt::format(" #{:06x} {:.3f}", common[i].second, static_cast<double>(common[i].first) / pixels);
  out += "; background by quarter of the height:";
  const Rgb background = background_of(theme);
  for (int q = 0; q < 4 && image.height >= 4; ++q) {
    shell::Image part;
    part.width = image.width;
    part.height = image.height / 4;
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    const auto first = image.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(q * part.height));
    part.rgba.assign(first, first + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(part.height)));
    out += fmt::format(" {:.3f}", colour_share(part, background, TOLERANCE));
  }
  return out;
}

// What the board's window shows; failures say why no picture could be taken.
struct Shot {
  shell::Image image;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

Shot shoot(const BoardProcess& board) {
  auto image = capture_window_of(board.pid());
  if (!image) return {{}, image.error()};
  return {std::move(*image), {}};
}

// Screenshots of the board's window until `theme`'s background is shown and the other's is not,
// or `timeout` passes; the last screenshot either way.
Shot wait_for_theme(const BoardProcess& board, ThemePreset theme, ThemePreset other,
                    std::chrono::milliseconds timeout) {
  Shot last{{}, "no screenshot taken"};
  wait_until(
      [&] {
        last = shoot(board);
        return last && colour_share(last.image, background_of(theme), TOLERANCE) >= SHOWN &&
               colour_share(last.image, background_of(other), TOLERANCE) <= ABSENT;
      },
      timeout);
  if (!last) {
    if (auto screen = capture_screen()) save_artifact(*screen, "screen_when_window_unusable.png");
  }
  return last;
}

// The first frames drawn in `theme`, then a moment for the fonts and the day data to show.
Shot wait_for_board(const BoardProcess& board, ThemePreset theme, ThemePreset other) {
  wait_for_first_frame(board, BUSY_WAIT);
  Shot drawn = wait_for_theme(board, theme, other, BUSY_WAIT);
  if (!drawn || colour_share(drawn.image, background_of(theme), TOLERANCE) < SHOWN) return drawn;
  std::this_thread::sleep_for(1500ms);
  Shot settled = shoot(board);
  return settled ? settled : drawn;
}

class BoardProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE(screen_.open()) << "cannot open X display " << std::getenv("DISPLAY");
    fs::create_directories(data_home_);
  }

  fs::path documents() const { return data_home_ / "halvoro"; }
  fs::path config_path() const { return documents() / "config.toml"; }

  // The program with this test's documents directory; nothing of the caller's board setup leaks in.
  std::unique_ptr<BoardProcess> start() {
    auto board = std::make_unique<BoardProcess>(
        PROGRAM,
        board_environment(data_home_),
        data_home_ / "halvoro.log");
    EXPECT_EQ(board->spawn_error(), "");
    return board;
  }

  // The start-up lines are written before the window opens; the frames come after.
  void expect_started(BoardProcess& board, const std::string& language) {
    ASSERT_TRUE(wait_until([&] { return board.log().find("iOS config override path: ") != std::string::npos; }, BUSY_WAIT))
        << board.log();
    const std::string log = board.log();
    for (const std::string& line : {
             "INFO halvoro::ios_host: iOS bootstrap using config: " + config_path().string() + "\n",
             std::string("INFO halvoro::ios_host: iOS bootstrap config exists: yes\n"),
             std::string("INFO halvoro::ios_host: iOS backend environment override: unset\n"),
             "INFO halvoro::ios_host: iOS config loaded: sample_mode=false language=" + language +
                 " tz=None day_raw_dir=content/day_raw_2026-2029 hayom_yom_dir=content/hayomyom\n",
             std::string("INFO halvoro::ios_host: iOS config override path: overrides enabled=true dir=content/days\n"),
         }) {
      EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "in:\n" << log;
    }
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  }

  void expect_owner_only_config() {
    struct stat st {};
    ASSERT_EQ(::stat(config_path().c_str(), &st), 0) << config_path();
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }

  ScreenSession screen_;
  testing::TempDir temp_;
  fs::path data_home_ = temp_.path() / "data";
};

TEST_F(BoardProgram, FirstStartCopiesTheBundledConfigurationAndDrawsTheBoardWithTheWizardOpen) {
  auto board = start();
  expect_started(*board, "Hebrew");
  // The copy is made before the core starts: the bundled file itself, readable by the owner only.
  expect_owner_only_config();
  EXPECT_EQ(testing::read_file(config_path()), testing::read_file(BUNDLED_CONFIG));

  // The first frame the window shows already has its text: the fonts are baked before it is shown.
  const Shot shown = wait_for_theme(*board, ThemePreset::heritage, ThemePreset::paper_light, BUSY_WAIT);
  ASSERT_TRUE(shown) << shown.error << "\n" << board->log();
  save_artifact(shown.image, "first_frame.png");
  EXPECT_GE(text_share(shown.image, ThemePreset::heritage), TEXT_SHOWN)
      << "no text in the first frame shown; " << colours_of(shown.image, ThemePreset::heritage);

  const Shot first = wait_for_board(*board, ThemePreset::heritage, ThemePreset::paper_light);
  EXPECT_GE(text_share(first.image, ThemePreset::heritage), TEXT_SHOWN) << colours_of(first.image, ThemePreset::heritage);
  ASSERT_TRUE(first) << first.error << "\n" << board->log();
  save_artifact(first.image, "first_start.png");
  EXPECT_GE(colour_share(first.image, background_of(ThemePreset::heritage), TOLERANCE), SHOWN) << shares(first.image);

  // The first-run wizard is open, and while it is the file is not reloaded.
  auto changed = read_config(config_path());
  changed.ui.theme = ThemePreset::paper_light;
  replace_config(config_path(), changed);
  std::this_thread::sleep_for(2500ms);
  Shot paused;
  ASSERT_TRUE(wait_until([&] { return bool(paused = shoot(*board)); }, BUSY_WAIT)) << paused.error << "\n" << board->log();
  save_artifact(paused.image, "first_start_edited_while_wizard_open.png");
  EXPECT_GE(colour_share(paused.image, background_of(ThemePreset::heritage), TOLERANCE), SHOWN) << shares(paused.image);
  EXPECT_LE(colour_share(paused.image, background_of(ThemePreset::paper_light), TOLERANCE), ABSENT)
      << shares(paused.image);

  expect_clean_exit(*board);
  expect_owner_only_config();
}

TEST_F(BoardProgram, EditedConfigurationIsReloadedAndTheBoardRedrawnInTheNewTheme) {
  // An owner who finished the wizard: no settings window, so the file is watched.
  auto cfg = read_config(BUNDLED_CONFIG);
  cfg.onboarding_completed = true;
  fs::create_directories(documents());
  replace_config(config_path(), cfg);

  auto board = start();
  expect_started(*board, "Hebrew");
  const Shot before = wait_for_board(*board, ThemePreset::heritage, ThemePreset::paper_light);
  ASSERT_TRUE(before) << before.error << "\n" << board->log();
  save_artifact(before.image, "hot_reload_before.png");
  ASSERT_GE(colour_share(before.image, background_of(ThemePreset::heritage), TOLERANCE), SHOWN) << shares(before.image);

  cfg.ui.theme = ThemePreset::paper_light;
  cfg.ui.language = config::DisplayLanguage::english;
  replace_config(config_path(), cfg);

  const Shot after = wait_for_theme(*board, ThemePreset::paper_light, ThemePreset::heritage, BUSY_WAIT);
  ASSERT_TRUE(after) << after.error << "\n" << board->log();
  save_artifact(after.image, "hot_reload_after.png");
  EXPECT_GE(colour_share(after.image, background_of(ThemePreset::paper_light), TOLERANCE), SHOWN) << shares(after.image);
  EXPECT_LE(colour_share(after.image, background_of(ThemePreset::heritage), TOLERANCE), ABSENT) << shares(after.image);

  expect_clean_exit(*board);
  EXPECT_EQ(board->log().find("config hot-reload failed"), std::string::npos) << board->log();
  expect_owner_only_config();
  EXPECT_EQ(read_config(config_path()), cfg);
}

// A restart while the donation card's picture host hangs: the copy the board kept of the picture at
// its last start is in the first frame the window shows (installed before it, by the log), and
// the window's code scans as that picture's link, long before the download could give up.
TEST_F(BoardProgram, AKeptPictureIsInTheFirstFrameWhileItsHostHangs) {
  const std::string link = "https://shul.example.org/give/kept-picture";
  const auto png = shell::encode_png(app::qr_code_image(link).value());
  ASSERT_TRUE(png.has_value());
  const std::string bytes(png->begin(), png->end());
  std::atomic<bool> hang{false};
  testing::LoopbackServer server;
  testing::HandlerGate gate;  // after the server: let go before it joins its handlers
  const auto wait = gate.waiter(120s);
  server.server().Get("/code.png", [&](const httplib::Request&, httplib::Response& res) {
    if (hang) {
      wait();
      res.status = 503;
      return;
    }
    res.set_content(bytes, "image/png");
  });
  server.start();

  auto cfg = read_config(BUNDLED_CONFIG);
  cfg.onboarding_completed = true;
  cfg.payments.enabled = true;
  cfg.payments.replace = config::PaymentReplacePanel::jewish_history;
  for (auto p : config::PAYMENT_PROVIDERS) cfg.payments.account(p).enabled = false;
  cfg.payments.zelle.enabled = true;
  cfg.payments.zelle.payment_url = "";  // no link: the picture is the code
  cfg.payments.zelle.qr_image = server.base_url() + "/code.png";
  fs::create_directories(documents());
  replace_config(config_path(), cfg);

  {
    auto board = start();
    const auto kept_copy = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(documents() / ".board-pictures", ec))
        if (entry.path().extension() == ".picture") return true;
      return false;
    };
    ASSERT_TRUE(wait_until(kept_copy, BUSY_WAIT)) << board->log();
    expect_clean_exit(*board);
  }

  hang = true;
  auto board = start();
  ASSERT_TRUE(wait_for_first_frame(*board, BUSY_WAIT)) << board->log();
  const std::string log = board->log();
  const auto kept = log.find("showing the kept copy of picture payment_zelle");
  const auto first = log.find("first frame on screen");
  ASSERT_NE(kept, std::string::npos) << log;
  EXPECT_LT(kept, first) << "the kept code is installed before the first frame\n" << log;
  Shot shown{{}, "no screenshot taken"};
  std::set<std::string> codes;
  wait_until([&] {
    shown = shoot(*board);
    if (shown) codes = halvoro::testing::read_qr_codes(shown.image);
    return !codes.empty();
  }, BUSY_WAIT);
  ASSERT_TRUE(shown) << shown.error;
  save_artifact(shown.image, "kept_picture_first_frame.png");
  EXPECT_EQ(codes, std::set<std::string>{link});
  std::printf("measured restart with a hanging picture host (real program): the kept code was installed %s the "
              "first frame; the window's code scanned as the kept link: %s\n",
              kept < first ? "before" : "after", codes.count(link) ? "yes" : "no");
  EXPECT_EQ(board->log().find("failed downloading image"), std::string::npos) << "still hanging when shot";
  gate.open();
  expect_clean_exit(*board);
}

// A config.toml that links to a file that has gone (a moved or unmounted folder) is no first
// start: the board comes up on its last good copy, in that copy's theme and without the wizard,
// logs why, and neither the link nor the folder it points into is replaced or created.
TEST_F(BoardProgram, AConfigurationLinkedToAMissingFileStartsOnTheLastGoodCopy) {
  auto cfg = read_config(BUNDLED_CONFIG);
  cfg.onboarding_completed = true;
  cfg.ui.theme = ThemePreset::paper_light;
  fs::create_directories(documents());
  const fs::path last_good = documents() / "config.toml.last-good";
  replace_config(last_good, cfg);
  const fs::path gone = temp_.path() / "unmounted" / "config.toml";
  fs::create_symlink(gone, config_path());

  auto board = start();
  ASSERT_TRUE(wait_until([&] { return board->log().find("iOS config override path: ") != std::string::npos; }, BUSY_WAIT))
      << board->log();
  EXPECT_NE(board->log().find("ERROR halvoro::config: configuration " + config_path().string() +
                              " is invalid (configuration file is a symbolic link to a missing file); using "
                              "last-known-good " + last_good.string() + "\n"),
            std::string::npos)
      << board->log();
  const Shot shown = wait_for_board(*board, ThemePreset::paper_light, ThemePreset::heritage);
  ASSERT_TRUE(shown) << shown.error << "\n" << board->log();
  save_artifact(shown.image, "dangling_link_last_good.png");
  EXPECT_GE(colour_share(shown.image, background_of(ThemePreset::paper_light), TOLERANCE), SHOWN) << shares(shown.image);
  EXPECT_LE(colour_share(shown.image, background_of(ThemePreset::heritage), TOLERANCE), ABSENT) << shares(shown.image);

  expect_clean_exit(*board);
  EXPECT_TRUE(fs::is_symlink(config_path()));
  EXPECT_EQ(fs::read_symlink(config_path()), gone);
  EXPECT_FALSE(fs::exists(gone.parent_path()));
  EXPECT_EQ(read_config(last_good), cfg);
}

}  // namespace
}  // namespace halvoro::e2e::board_program
