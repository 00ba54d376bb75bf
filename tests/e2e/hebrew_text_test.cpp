// The real board program, full screen on a 1024 x 600 screen of its own, in Hebrew with the live
// stream in the Hebrew Hayom Yom slot. Its two buttons, found on a screenshot by their outline, read
// in order: each caption's longest word ends it, so on the screen, where Hebrew runs from the right,
// that word stands at the left. And their words stand apart: the clear columns between two words
// are at least twice the usual ones between two letters, and more than any.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "lib/shell/image.h"
#include "src/config/app_config.h"
#include "src/ui/theme.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::hebrew_text {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int SCREEN_W = 1024, SCREEN_H = 600;

struct Colour {
  int r = 0, g = 0, b = 0;
};

Colour of(ui::kit::Color32 c) { return {c.r, c.g, c.b}; }
Colour at(const shell::Image& image, int x, int y) {
  const auto p = image.pixel(x, y);
  return {p[0], p[1], p[2]};
}
int distance(Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The buttons: regions of their fill, the theme's background, that their outline cuts off from
// the background around the cards, the size of a caption and mostly filled (the caption's ink
// leaves holes).
std::vector<Box> filled_boxes(const shell::Image& image, Colour fill, int tolerance) {
  std::vector<char> seen(static_cast<std::size_t>(image.width * image.height), 0);
  const auto hit = [&](int x, int y) { return distance(at(image, x, y), fill) <= tolerance; };
  std::vector<Box> out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (seen[static_cast<std::size_t>(y * image.width + x)] || !hit(x, y)) continue;
      Box box{x, y, x, y};
      std::size_t count = 0;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<std::size_t>(y * image.width + x)] = 1;
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++count;
        box = {std::min(box.x0, cx), std::min(box.y0, cy), std::max(box.x1, cx), std::max(box.y1, cy)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
            auto& s = seen[static_cast<std::size_t>(ny * image.width + nx)];
            if (s || !hit(nx, ny)) continue;
            s = 1;
            stack.push_back({nx, ny});
          }
      }
      if (box.width() >= 40 && box.width() <= 300 && box.height() >= 14 && box.height() <= 60 &&
          count * 10 >= static_cast<std::size_t>(box.width() * box.height()) * 6)
        out.push_back(box);
    }
  std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  return out;
}

// The caption inside a button: runs of columns holding ink (pixels far from the fill), left to right.
struct Caption {
  std::vector<int> word_widths;  // in columns, left to right
  std::vector<int> word_gaps;    // the `spaces` widest clear runs
  std::vector<int> letter_gaps;  // every other clear run between ink
};

Caption read_caption(const shell::Image& image, const Box& box, Colour fill, int spaces) {
  std::vector<bool> ink;
  for (int x = box.x0 + 1; x <= box.x1 - 1; ++x) {
    bool any = false;
    for (int y = box.y0 + 1; y <= box.y1 - 1 && !any; ++y) any = distance(at(image, x, y), fill) > 90;
    ink.push_back(any);
  }
  std::vector<std::pair<int, int>> runs;  // ink runs [first, last]
  for (int i = 0; i < static_cast<int>(ink.size()); ++i) {
    if (!ink[static_cast<std::size_t>(i)]) continue;
    if (!runs.empty() && runs.back().second == i - 1)
      runs.back().second = i;
    else
      runs.push_back({i, i});
  }
  std::vector<std::pair<int, std::size_t>> gaps;  // width, after run i
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) gaps.push_back({runs[i + 1].first - runs[i].second - 1, i});
  std::vector<std::pair<int, std::size_t>> widest = gaps;
  std::sort(widest.begin(), widest.end(), [](auto a, auto b) { return a.first > b.first; });
  widest.resize(std::min<std::size_t>(widest.size(), static_cast<std::size_t>(spaces)));
  std::vector<std::size_t> breaks;
  for (auto [w, i] : widest) breaks.push_back(i);
  std::sort(breaks.begin(), breaks.end());
  Caption out;
  int start = runs.empty() ? 0 : runs.front().first;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const bool word_break = std::find(breaks.begin(), breaks.end(), gaps[i].second) != breaks.end();
    (word_break ? out.word_gaps : out.letter_gaps).push_back(gaps[i].first);
    if (word_break) {
      out.word_widths.push_back(runs[i].second - start + 1);
      start = runs[i + 1].first;
    }
  }
  if (!runs.empty()) out.word_widths.push_back(runs.back().second - start + 1);
  return out;
}

int median(std::vector<int> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

std::string list(const std::vector<int>& v) {
  std::string out;
  for (int x : v) {
    if (!out.empty()) out += ' ';
    out += std::to_string(x);
  }
  return out;
}

TEST(HebrewBoardText, LiveStreamButtonsReadInOrderWithTheirWordsApartAt1024x600) {
  OwnScreen screen(SCREEN_W, SCREEN_H);
  ASSERT_FALSE(screen.name().empty()) << screen.error();
  const halvoro::testing::ScopedEnv display("DISPLAY", screen.name().c_str());
  ScreenSession session;
  ASSERT_TRUE(session.open());

  halvoro::testing::TempDir tmp;
  const fs::path documents = tmp / "data" / "halvoro";
  fs::create_directories(documents);
  auto config = config::AppConfig::defaults();
  config.onboarding_completed = true;
  config.sample_mode = true;
  config.weather.enabled = false;
  config.fullscreen = true;
  config.ui.language = config::DisplayLanguage::hebrew;
  config.ui.theme = config::ThemePreset::heritage;
  config.payments.enabled = false;
  config.experimental.web_embed_enabled = true;
  config.experimental.web_embed_autoplay = false;  // no stream: the buttons stay
  config.experimental.web_embed_replace = config::WebEmbedReplacePanel::hayom_yom_hebrew;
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
  ASSERT_TRUE(wait_for_first_frame(board, BUSY_WAIT)) << board.log();

  // A button's fill is the theme's background.
  const Colour fill = of(ui::theme_colour(0, config::ThemePreset::heritage));
  shell::Image shot;
  std::vector<Box> buttons;
  ScreenArea area;
  // Until the window is full screen and drawn in its fonts, both buttons on it.
  wait_until(
      [&] {
        auto image = capture_window_of(board.pid(), &area);
        if (!image || area.width != SCREEN_W || area.height != SCREEN_H) return false;
        shot = std::move(*image);
        buttons = filled_boxes(shot, fill, 6);
        return buttons.size() == 2;
      },
      BUSY_WAIT);
  std::error_code ec;
  fs::create_directories(ARTIFACTS, ec);
  (void)shell::write_png((ARTIFACTS / "hebrew_live_stream_buttons_1024x600.png").string(), shot);
  ASSERT_EQ(buttons.size(), 2u) << "the two buttons, side by side";

  // From the right, as the Hebrew row places them: "נסה שוב פנימי", then "פתח חיצוני".
  const struct {
    const char* caption;
    Box box;
    int spaces;
  } shown[] = {{"נסה שוב פנימי", buttons[1], 2}, {"פתח חיצוני", buttons[0], 1}};
  for (const auto& b : shown) {
    const Caption c = read_caption(shot, b.box, fill, b.spaces);
    std::cout << b.caption << ": words " << list(c.word_widths) << " px wide, word gaps " << list(c.word_gaps)
              << " px, letter gaps " << list(c.letter_gaps) << " px\n";
    ASSERT_EQ(c.word_widths.size(), static_cast<std::size_t>(b.spaces + 1)) << b.caption;
    // The caption's last word is its longest: drawn in order it stands at the left.
    EXPECT_EQ(std::max_element(c.word_widths.begin(), c.word_widths.end()) - c.word_widths.begin(), 0)
        << b.caption << " reads backwards: words " << list(c.word_widths);
    const int word_gap = *std::min_element(c.word_gaps.begin(), c.word_gaps.end());
    EXPECT_GE(word_gap, 2 * std::max(median(c.letter_gaps), 1)) << b.caption;
    EXPECT_GT(word_gap, *std::max_element(c.letter_gaps.begin(), c.letter_gaps.end())) << b.caption;
  }
  expect_clean_exit(board);
}

}  // namespace
}  // namespace halvoro::e2e::hebrew_text
