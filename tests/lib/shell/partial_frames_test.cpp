// Only what changed is drawn again: the damage of a frame is the places of the commands that
// differ from the frame on screen, and a frame drawn in pieces looks exactly like one drawn whole.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/shell/damage.h"
#include "lib/shell/shell.h"
#include "shell_test_support.h"

namespace {

using shell::DamageRect;
using shell::FrameSummary;
using shell::Piece;

// One command of the given state and pieces.
FrameSummary one_command(std::uint64_t state, std::vector<Piece> pieces) {
  FrameSummary f;
  // A command names its pieces by first index and count into the frame's shared list. The count is
  // taken here, before the next line moves the vector away.
  f.commands.push_back({state, 0, pieces.size()});
  f.pieces = std::move(pieces);
  return f;
}

TEST(Damage, OnlyThePiecesThatChangedThenAndNow) {
  const DamageRect screen{0, 0, 1000, 1000};
  // A piece pairs a number that stands for its content with the left, top, right and bottom edges
  // it covers. The two videos share a place and differ only in that number.
  const Piece background{1, {0, 0, 1000, 1000}}, label{2, {10, 10, 20, 20}}, moved{3, {15, 10, 25, 20}},
      video{4, {500, 500, 600, 600}}, other_video{5, {500, 500, 600, 600}}, extra{6, {700, 10, 710, 20}};
  const FrameSummary shown = one_command(7, {background, label, video});
  // An empty list means nothing to draw again, while nullopt means that everything must be.
  // Damaged places grow by 2 on each side: the label at 10 to 20 and its moved form at 15 to 25
  // become 8 to 22 and 13 to 27, which overlap and join into 8 to 27.
  const struct {
    const char* what;
    FrameSummary drawn;
    std::optional<std::vector<DamageRect>> damage;
  } cases[] = {
      {"nothing changed", shown, std::vector<DamageRect>{}},
      {"one piece changed in place", one_command(7, {background, label, other_video}),
       std::vector<DamageRect>{{498, 498, 602, 602}}},
      {"one moved: where it was and where it is, as one once they overlap",
       one_command(7, {background, moved, video}), std::vector<DamageRect>{{8, 8, 27, 22}}},
      {"a piece more in the middle: only it", one_command(7, {background, label, extra, video}),
       std::vector<DamageRect>{{698, 8, 712, 22}}},
      {"the texture's pixels changed: the whole command", one_command(8, {background, label, video}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::damage_between(shown, c.drawn, screen), c.damage) << c.what;
  }
  FrameSummary two = shown;
  // The added command has no pieces at all, so the number of commands alone decides this case.
  two.commands.push_back({9, 3, 0});
  EXPECT_EQ(shell::damage_between(shown, two, screen), std::nullopt) << "a command more: all of it";

  // Many small pieces are merged down to a few.
  std::vector<Piece> before, after;
  // Every piece keeps its place and changes its content. They are 10 wide and 90 apart, so even
  // the grown rectangles do not touch, and only the limit of 4 passed below can bring ten of them
  // together.
  for (int i = 0; i < 10; ++i) {
    before.push_back({static_cast<std::uint64_t>(i), {i * 90.0f, 0, i * 90.0f + 10, 10}});
    after.push_back({static_cast<std::uint64_t>(i + 100), {i * 90.0f, 0, i * 90.0f + 10, 10}});
  }
  const auto merged = shell::damage_between(one_command(1, before), one_command(1, after), screen, 4);
  ASSERT_TRUE(merged);
  EXPECT_LE(merged->size(), 4u);
}

// Frame by frame: a square that moves, a texture whose pixels change and a translucent band over
// both, on a background; the last frame's screenshot.
std::optional<shell::Image> last_frame(bool partial, int frames) {
  // The two runs differ in partial_redraw alone, so any difference between their pictures comes
  // from it.
  shell::Options options = shell_test::window_options();
  options.partial_redraw = partial;
  std::optional<shell::Image> shot;
  // Declared out here because the factory passed to run loads it, once a context exists, and
  // update refills it on each frame it draws.
  shell::TextureHandle texture;
  auto update = [&](shell::Context& ctx) {
    // A screenshot asked for in one frame arrives as an event of a later one. Events are therefore
    // read before the return below, which lets the closing frame still collect the picture.
    for (const auto& event : ctx.events())
      if (const auto* s = std::get_if<shell::ScreenshotEvent>(&event)) shot = *s->image;
    const auto i = static_cast<int>(ctx.frame_index());
    if (i > frames) return ctx.request_close();
    // Runs from 40 to 180 in steps of 20 and starts over after eight frames, so neighbouring
    // frames never share a shade.
    const auto shade = static_cast<std::uint8_t>(40 + 20 * (i % 8));
    texture.set(shell::Image::filled(2, 2, {shade, 80, 200, 255}));
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->AddRectFilled(ImVec2(0, 0), ImVec2(640, 360), IM_COL32(30, 60, 90, 255));
    // Moves 17 a frame with a radius of 25, so the old and new places overlap.
    list->AddCircleFilled(ImVec2(static_cast<float>(40 + 17 * i), 80), 25, IM_COL32(250, 200, 0, 255));
    list->AddImage(texture.id(), ImVec2(300, 150), ImVec2(420, 240));
    // Being translucent, the band would come out lighter wherever it was blended again without
    // first redrawing what lies beneath it. It crosses both the moving circle and the upper part
    // of the image.
    list->AddRectFilled(ImVec2(0, 60), ImVec2(640, 200), IM_COL32(255, 255, 255, 90));
    list->AddText(ImVec2(10, 300), IM_COL32(255, 255, 255, 255), i % 2 ? "odd" : "even");
    if (i == frames) ctx.request_screenshot();
    ctx.request_repaint();
  };
  auto result = shell::run(options, [&](shell::Context& ctx) {
    texture = ctx.load_texture("swatch", shell::Image::filled(2, 2, {0, 0, 0, 255}), shell::TextureFilter::nearest);
    return std::make_unique<shell_test::FnApp>(update, std::array<std::uint8_t, 4>{0, 0, 0, 255});
  });
  texture = {};
  if (!result) ADD_FAILURE() << result.error();
  return shot;
}

TEST(PartialFrames, AFrameDrawnInPiecesLooksLikeOneDrawnWhole) {
  constexpr int FRAMES = 12;
  const auto pieces = last_frame(true, FRAMES);
  const auto whole = last_frame(false, FRAMES);
  ASSERT_TRUE(pieces && whole);
  ASSERT_EQ(pieces->width, whole->width);
  ASSERT_EQ(pieces->height, whole->height);
  // Differences are counted rather than reported one by one, so a bad frame gives a single
  // message.
  std::size_t differing = 0;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < pieces->rgba.size(); ++i) {
    if (pieces->rgba[i] == whole->rgba[i]) continue;
    ++differing;
    // Four bytes make a pixel, so this is a pixel index; its remainder and quotient by the width
    // give the x and y of the message.
    if (!first) first = i / 4;
  }
  EXPECT_EQ(differing, 0u) << "first at x " << first.value_or(0) % pieces->width << ", y "
                           << first.value_or(0) / pieces->width;
}

}  // namespace
