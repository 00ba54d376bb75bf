// Frames whose draw data is that of the frame on screen are neither drawn nor swapped; a change of
// geometry, of a texture's pixels, or a screenshot request draws again.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/shell/shell.h"
#include "lib/shell/shell_test_support.h"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

TEST(IdenticalFrames, OnlyAChangedFrameOrAScreenshotIsRendered) {
  // Frame by frame: the rectangle's colour, whether the texture's pixels change, a screenshot.
  struct Step {
    ImU32 colour;
    bool new_pixels = false;
    bool screenshot = false;
    bool rendered;
  };
  const std::vector<Step> steps = {
      {IM_COL32(200, 0, 0, 255), false, false, true},  // after the settling frames' colour
      {IM_COL32(200, 0, 0, 255), false, false, false},
      {IM_COL32(200, 0, 0, 255), false, false, false},
      {IM_COL32(0, 200, 0, 255), false, false, true},  // new colour
      {IM_COL32(0, 200, 0, 255), false, false, false},
      {IM_COL32(0, 200, 0, 255), true, false, true},   // same draw data, new texture pixels
      {IM_COL32(0, 200, 0, 255), false, false, false},
      {IM_COL32(0, 200, 0, 255), false, true, true},   // a screenshot always renders
      {IM_COL32(0, 200, 0, 255), false, false, false},
  };
  std::vector<shell::FrameStats> seen;
  std::optional<Rgba> shot_pixel;
  shell::TextureHandle texture;
  // The window's own start-up events (shown, exposed) draw the first frames again.
  constexpr std::size_t SETTLED = 4;
  auto update = [&](shell::Context& ctx) {
    if (ctx.frame_index() >= SETTLED) seen.push_back(ctx.frame_stats());
    for (const auto& event : ctx.events())
      if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) shot_pixel = shot->image().pixel(20, 20);
    const std::size_t i = ctx.frame_index() < SETTLED ? 0 : ctx.frame_index() - SETTLED;
    if (i >= steps.size()) return ctx.request_close();
    if (steps[i].new_pixels) texture.set(shell::Image::filled(2, 2, {0, 0, 255, 255}));
    if (steps[i].screenshot) ctx.request_screenshot();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImU32 settling = IM_COL32(90, 90, 90, 255);
    list->AddRectFilled(ImVec2(10, 10), ImVec2(100, 100), ctx.frame_index() < SETTLED ? settling : steps[i].colour);
    list->AddImage(texture.id(), ImVec2(200, 10), ImVec2(300, 100));
    ctx.request_repaint();
  };
  auto result = shell::run(shell_test::window_options(), [&](shell::Context& ctx) {
    texture = ctx.load_texture("swatch", shell::Image::filled(2, 2, {255, 255, 0, 255}), shell::TextureFilter::nearest);
    return std::make_unique<shell_test::FnApp>(update, Rgba{0, 0, 0, 255});
  });
  texture = {};
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(seen.size(), steps.size() + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool rendered = seen[i + 1].rendered > seen[i].rendered;
    const bool skipped = seen[i + 1].skipped > seen[i].skipped;
    EXPECT_EQ(rendered, steps[i].rendered) << "frame " << i;
    EXPECT_NE(rendered, skipped) << "frame " << i;
  }
  ASSERT_TRUE(shot_pixel.has_value());
  EXPECT_EQ(*shot_pixel, (Rgba{0, 200, 0, 255}));
}

}  // namespace
