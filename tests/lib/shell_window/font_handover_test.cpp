// An atlas handed over to the shell goes to the GPU a band between two frames while the frames go on
// drawing with the atlas they have, is put in once all of it is there, its CPU pixels freed then;
// the texture an atlas replaces takes the next one that fits it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/shell/shell.h"
#include "lib/shell/shell_test_support.h"

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// An atlas of Dear ImGui's own font; `tall` adds a rectangle that makes it 8 MB, four bands.
ImFontAtlas* baked_atlas(bool tall) {
  auto* atlas = IM_NEW(ImFontAtlas)();
  atlas->AddFontDefault();
  atlas->TexDesiredWidth = 2048;
  if (tall) atlas->AddCustomRectRegular(2000, 3000);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  return atlas;
}

TEST(FontHandover, GoesUpABandAFrameWhileTheFramesDrawFromTheAtlasBefore) {
  constexpr std::uint64_t SETTLED = 3;
  struct Handover {
    ImFontAtlas* atlas = nullptr;
    std::uint64_t asked_in = 0;
    std::optional<std::uint64_t> put_in_before;  // the frame that first drew from it
    std::vector<bool> old_atlas_drawn;            // each frame between: drawn from the atlas before
    ImTextureID texture = nullptr;
  };
  Handover tall, small;
  ImFontAtlas* original = nullptr;
  ImTextureID original_texture = nullptr;
  bool put_in_pending = false;
  auto update = [&](shell::Context& ctx) {
    const std::uint64_t frame = ctx.frame_index();
    ImGuiIO& io = ImGui::GetIO();
    Handover* current = small.atlas != nullptr ? &small : &tall;
    if (current->atlas != nullptr && !current->put_in_before && io.Fonts == current->atlas) {
      current->put_in_before = frame;
      current->texture = io.Fonts->TexID;
    } else if (put_in_pending) {
      current->old_atlas_drawn.push_back(io.Fonts != current->atlas);
    }
    const auto hand_over = [&](Handover& h, bool big) {
      h.atlas = baked_atlas(big);
      h.asked_in = frame;
      put_in_pending = true;
      ctx.request_font_handover({h.atlas->TexPixelsAlpha8, h.atlas->TexWidth, h.atlas->TexHeight},
                                [&h, &put_in_pending](ImFontAtlas*& slot) {
                                  slot = h.atlas;
                                  put_in_pending = false;
                                  return true;
                                });
    };
    if (frame == SETTLED) {
      original = io.Fonts;
      original_texture = io.Fonts->TexID;
      hand_over(tall, true);
    } else if (tall.put_in_before && !small.atlas) {
      hand_over(small, false);
    } else if (small.put_in_before || frame > 200) {
      ctx.request_close();
    }
    ImGui::GetBackgroundDrawList()->AddText(ImVec2(10, 10), IM_COL32_WHITE, "handover");
    ctx.request_repaint();
  };
  auto result = shell::run(shell_test::window_options(), [&](shell::Context&) {
    return std::make_unique<shell_test::FnApp>(update, Rgba{0, 0, 0, 255});
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_NE(original, nullptr);
  IM_DELETE(original);
  IM_DELETE(tall.atlas);  // the context took the last one put in (small) as its own

  ASSERT_TRUE(tall.put_in_before.has_value()) << "the tall atlas never went in";
  EXPECT_GE(*tall.put_in_before, tall.asked_in + 4) << "8 MB went up in one frame";
  for (bool old : tall.old_atlas_drawn) EXPECT_TRUE(old) << "a frame between drew from the atlas on its way";
  EXPECT_FALSE(tall.old_atlas_drawn.empty());
  EXPECT_NE(tall.texture, original_texture);
  ASSERT_TRUE(small.put_in_before.has_value()) << "the small atlas never went in";
  EXPECT_EQ(small.texture, original_texture) << "the texture the tall atlas replaced takes the next that fits it";
}

TEST(FontHandover, PixelsOfTheAtlasPutInAreFreed) {
  std::optional<bool> pixels_kept;
  ImFontAtlas* original = nullptr;
  ImFontAtlas* handed = nullptr;
  auto update = [&](shell::Context& ctx) {
    ImGuiIO& io = ImGui::GetIO();
    if (ctx.frame_index() == 2) {
      original = io.Fonts;
      handed = baked_atlas(false);
      ctx.request_font_handover({handed->TexPixelsAlpha8, handed->TexWidth, handed->TexHeight},
                                [&](ImFontAtlas*& slot) {
                                  slot = handed;
                                  return true;
                                });
    } else if (handed != nullptr && io.Fonts == handed && !pixels_kept) {
      pixels_kept = handed->TexPixelsAlpha8 != nullptr || handed->TexPixelsRGBA32 != nullptr;
      ctx.request_close();
    } else if (ctx.frame_index() > 100) {
      ctx.request_close();
    }
    ctx.request_repaint();
  };
  auto result = shell::run(shell_test::window_options(), [&](shell::Context&) {
    return std::make_unique<shell_test::FnApp>(update, Rgba{0, 0, 0, 255});
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  IM_DELETE(original);
  ASSERT_TRUE(pixels_kept.has_value()) << "never put in";
  EXPECT_FALSE(*pixels_kept);
}

}  // namespace
