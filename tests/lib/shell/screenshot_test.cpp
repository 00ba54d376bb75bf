// Screenshots through the shell's request path: the pixels of a known scene.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "shell_test_support.h"

namespace {

using shell::Image;
using shell::ScreenshotEvent;

constexpr ImU32 RED = IM_COL32(255, 0, 0, 255);
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
const ImVec2 RECT_MIN{40, 30};
const ImVec2 RECT_MAX{200, 90};
const ImVec2 TEXT_POS{260, 40};
const char* const TEXT = "Shell 1234";

void draw_scene() {
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  draw->AddRectFilled(RECT_MIN, RECT_MAX, RED);
  draw->AddText(TEXT_POS, WHITE, TEXT);
}

bool bright(std::array<std::uint8_t, 4> p) { return p[0] > 128 && p[1] > 128 && p[2] > 128; }

// The shot is of the frame that asked for it, whichever later frame delivers it: the frames after
// it show a green square where the capture must show none.
TEST(Screenshot, DeliversTheRenderedSceneUprightWithEachRequestsUserData) {
  std::vector<ScreenshotEvent> shots;
  std::uint64_t delivered_in_frame = 0;
  ImVec2 text_size;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    draw_scene();
    if (ctx.frame_index() > 2) ImGui::GetBackgroundDrawList()->AddRectFilled({400, 200}, {500, 300}, IM_COL32(0, 255, 0, 255));
    text_size = ImGui::CalcTextSize(TEXT);
    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<ScreenshotEvent>(&event)) {
        shots.push_back(*shot);
        delivered_in_frame = ctx.frame_index();
      }
    }
    if (ctx.frame_index() == 2) {
      ctx.request_screenshot(std::string("shot-1"));
      ctx.request_screenshot(42);
      ctx.request_screenshot();
    }
    if (!shots.empty()) ctx.request_close();
    ctx.request_repaint();
  });

  ASSERT_EQ(shots.size(), 3u);
  EXPECT_GE(delivered_in_frame, 3u);
  ASSERT_EQ(std::any_cast<std::string>(&shots[0].user_data) != nullptr, true);
  EXPECT_EQ(std::any_cast<std::string>(shots[0].user_data), "shot-1");
  EXPECT_EQ(std::any_cast<int>(shots[1].user_data), 42);
  EXPECT_FALSE(shots[2].user_data.has_value());
  EXPECT_EQ(shots[0].capture, shots[1].capture) << "one capture serves every request of a frame";
  EXPECT_EQ(shots[0].capture, shots[2].capture);

  const Image image = shots[0].image();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 360);
  ASSERT_TRUE(image.valid());

  for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << "pixel " << i / 4;

  // Rectangle at its place, measured from the top: a flipped image would show it at the bottom.
  const std::array<std::uint8_t, 4> red{255, 0, 0, 255};
  EXPECT_EQ(image.pixel(120, 60), red);
  EXPECT_EQ(image.pixel(41, 31), red);
  EXPECT_EQ(image.pixel(198, 88), red);
  EXPECT_NE(image.pixel(120, 360 - 60), red);
  EXPECT_NE(image.pixel(38, 60), red);
  EXPECT_NE(image.pixel(120, 92), red);

  // Elsewhere the clear colour, also where the frames after the one asked for drew.
  const std::array<std::uint8_t, 4> background{0, 0, 64, 255};
  EXPECT_EQ(image.pixel(600, 300), background);
  EXPECT_EQ(image.pixel(450, 250), background);
  EXPECT_EQ(image.pixel(5, 355), background);

  // Text pixels inside the laid-out box, none just below it.
  int inside = 0;
  int below = 0;
  for (int y = 0; y < static_cast<int>(text_size.y); ++y) {
    for (int x = 0; x < static_cast<int>(text_size.x); ++x) {
      inside += bright(image.pixel(static_cast<int>(TEXT_POS.x) + x, static_cast<int>(TEXT_POS.y) + y));
      below += bright(image.pixel(static_cast<int>(TEXT_POS.x) + x,
                                  static_cast<int>(TEXT_POS.y + text_size.y) + 2 + y));
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(below, 0);

  const auto path = shell_test::artifacts_dir() / "shell_scene.png";
  ASSERT_TRUE(shell::write_png(path.string(), image).has_value());
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto decoded = shell::decode_png(bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->width, image.width);
  EXPECT_EQ(decoded->height, image.height);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(Screenshot, ForcesAlphaOpaqueOverATranslucentClearColour) {
  std::shared_ptr<const Image> image;
  shell_test::run_app(
      shell_test::window_options(),
      [&](shell::Context& ctx) {
        for (const auto& event : ctx.events()) {
          if (const auto* shot = std::get_if<ScreenshotEvent>(&event)) image = std::make_shared<const Image>(shot->image());
        }
        if (ctx.frame_index() == 0) ctx.request_screenshot(std::string("x"));
        if (image) ctx.request_close();
      },
      {12, 12, 12, 180});
  ASSERT_TRUE(image);
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) ASSERT_EQ(image->rgba[i], 255);
  // Cleared premultiplied: 12 × 180 / 255 ≈ 8.5.
  const auto p = image->pixel(10, 10);
  EXPECT_NEAR(p[0], 8, 1);
  EXPECT_EQ(p[0], p[2]);
}

// The shell reads a capture back beside the frames, on whichever thread first asks for its pixels,
// while the frames after it draw on. What that thread reads is byte for byte what the frame read
// back in the frame itself gives: the frame that asked, never a later one.
TEST(Screenshot, ReadOnAnotherThreadWhileFramesGoOnEqualsTheFrameReadInTheFrame) {
  auto shoot = [](bool beside) {
    std::shared_ptr<const shell::Capture> capture;
    Image image;
    std::atomic<bool> read{false};
    std::thread reader;
    auto options = shell_test::window_options();
    options.read_captures_beside = beside;
    shell_test::run_app(options, [&](shell::Context& ctx) {
      draw_scene();
      if (ctx.frame_index() > 2)
        ImGui::GetBackgroundDrawList()->AddRectFilled({400, 200}, {500, 300}, IM_COL32(0, 255, 0, 255));
      for (const auto& event : ctx.events())
        if (const auto* shot = std::get_if<ScreenshotEvent>(&event)) {
          capture = shot->capture;
          reader = std::thread([&] {
            image = capture->image();
            read = true;
          });
        }
      if (ctx.frame_index() == 2) ctx.request_screenshot();
      if (read) ctx.request_close();
      ctx.request_repaint();
    });
    if (reader.joinable()) reader.join();
    return image;
  };
  const Image beside = shoot(true);
  const Image in_frame = shoot(false);
  ASSERT_TRUE(beside.valid());
  ASSERT_TRUE(in_frame.valid());
  EXPECT_EQ(beside.pixel(120, 60), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(beside.pixel(450, 250), (std::array<std::uint8_t, 4>{0, 0, 64, 255})) << "a later frame's square";
  EXPECT_TRUE(beside.rgba == in_frame.rgba) << "the pixels read beside the frame differ from the frame's";
}

// A capture's memory is used again for a later one once the capture is gone, and never while it
// is held: a capture taken while another is held leaves the other's pixels as they were.
TEST(Screenshot, KeepsItsMemoryForTheNextCaptureButNeverWhileOneIsHeld) {
  std::vector<std::shared_ptr<const shell::Capture>> held;
  std::vector<Image> images;
  std::vector<const std::uint8_t*> memory;
  Image first_again;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    bool delivered = false;
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<ScreenshotEvent>(&event)) {
        delivered = true;
        held.push_back(shot->capture);
        images.push_back(shot->capture->image());
        memory.push_back(shot->capture->bottom_up().data());
      }
    if (delivered && images.size() == 2) {
      first_again = held[0]->image();
      held.clear();  // both go: the next capture may have either's memory
    }
    // Each capture's frame shows the square somewhere else.
    const float x = 40.0f + 120.0f * static_cast<float>(images.size());
    ImGui::GetBackgroundDrawList()->AddRectFilled({x, 100}, {x + 80, 180}, RED);
    if ((ctx.frame_index() == 2 || delivered) && images.size() < 3) ctx.request_screenshot();
    if (images.size() == 3) ctx.request_close();
    ctx.request_repaint();
  });
  ASSERT_EQ(images.size(), 3u);
  EXPECT_NE(memory[0], memory[1]) << "a held capture's memory was given to the next";
  EXPECT_TRUE(first_again.rgba == images[0].rgba) << "the next capture changed a held one's pixels";
  EXPECT_TRUE(memory[2] == memory[0] || memory[2] == memory[1]) << "a capture allocated new memory";
  const std::array<std::uint8_t, 4> red{255, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(images[static_cast<std::size_t>(i)].pixel(80 + 120 * i, 140), red) << "capture " << i;
    if (i > 0) {
      EXPECT_NE(images[static_cast<std::size_t>(i)].pixel(80 + 120 * (i - 1), 140), red) << "capture " << i;
    }
  }
}

}  // namespace
