// Named textures: filtering, updates in place, release; the font atlas rebuilt between frames.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/shell/shell.h"
#include "shell_test_support.h"

namespace {

using shell::Image;
using shell::ScreenshotEvent;
using shell::TextureFilter;
using shell::TextureHandle;

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba RED_PIXEL{255, 0, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba BLACK{0, 0, 0, 255};
constexpr Rgba WHITE_PIXEL{255, 255, 255, 255};

Image black_then_white() {
  Image image = Image::filled(2, 1, BLACK);
  image.set_pixel(1, 0, WHITE_PIXEL);
  return image;
}

// ImGui empties the background list at each new frame, so a caller has to draw again in every
// frame that should show the texture.
void draw(const TextureHandle& texture, ImVec2 min, ImVec2 max) {
  ImGui::GetBackgroundDrawList()->AddImage(texture.id(), min, max);
}

// The list of shots drives the steps: frame 0 loads red pixels and asks for a shot, its arrival
// turns the swatch blue and asks for another, and the second arrival closes the window.
TEST(Texture, UpdatesInPlaceKeepTheIdAndShowTheNewPixels) {
  TextureHandle swatch;
  shell::TextureId first_id = nullptr;
  std::vector<std::shared_ptr<const Image>> shots;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    for (const auto& event : ctx.events()) {
      if (const auto* shot = std::get_if<ScreenshotEvent>(&event)) shots.push_back(std::make_shared<const Image>(shot->image()));
    }
    if (ctx.frame_index() == 0) {
      swatch = ctx.load_texture("swatch", Image::filled(2, 2, RED_PIXEL), TextureFilter::nearest);
      first_id = swatch.id();
    }
    // The width doubles as a flag: it is 2 until the update and 4 after it, so set runs once even
    // if shots.size() stays 1 for several frames.
    if (shots.size() == 1 && swatch.width() == 2) {
      swatch.set(Image::filled(4, 3, BLUE));  // another size, same texture
    }
    draw(swatch, {100, 100}, {200, 200});
    // In the frame that delivers the first shot, set has just made the width 4 and the event list
    // holds that shot, so the second request goes out with the blue pixels in place. Frames
    // without events don't ask again while the second shot is pending.
    if (ctx.frame_index() == 0 || (shots.size() == 1 && swatch.width() == 4 && ctx.events().size() > 0)) {
      ctx.request_screenshot();
    }
    if (shots.size() == 2) ctx.request_close();
    ctx.request_repaint();
  });
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0]->pixel(150, 150), RED_PIXEL);
  EXPECT_EQ(shots[1]->pixel(150, 150), BLUE);
  EXPECT_EQ(swatch.id(), first_id);
  EXPECT_EQ(swatch.width(), 4);
  EXPECT_EQ(swatch.height(), 3);
  EXPECT_EQ(swatch.name(), "swatch");
  EXPECT_EQ(swatch.filter(), TextureFilter::nearest) << "set without a filter keeps the old one";
}

TEST(Texture, FilteringIsTheOneAskedFor) {
  struct Case {
    TextureFilter filter;
    int y;
  };
  const Case cases[] = {{TextureFilter::nearest, 100}, {TextureFilter::linear, 200}};
  std::vector<TextureHandle> textures;
  std::shared_ptr<const Image> shot;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    // Loading has to wait for a context, so the first frame does it; the filled list keeps later
    // frames from loading again.
    if (textures.empty()) {
      for (const auto& c : cases) textures.push_back(ctx.load_texture("ramp", black_then_white(), c.filter));
    }
    // Two texels stretched over 200 pixels: texel centres at x 350 and 450.
    for (std::size_t i = 0; i < textures.size(); ++i) {
      draw(textures[i], ImVec2(300, static_cast<float>(cases[i].y)), ImVec2(500, cases[i].y + 20.0f));
    }
    for (const auto& event : ctx.events()) {
      if (const auto* s = std::get_if<ScreenshotEvent>(&event)) shot = std::make_shared<const Image>(s->image());
    }
    if (ctx.frame_index() == 1) ctx.request_screenshot();
    if (shot) ctx.request_close();
    ctx.request_repaint();
  });
  ASSERT_TRUE(shot);
  const int nearest_y = cases[0].y + 10;
  // The edge between the texels falls at x 400. Pixel 395 has its centre at 395.5, which is (395.5
  // − 300) / 200 × 2 ≈ 0.96 and so in texel 0; pixel 405 gives about 1.06, in texel 1.
  EXPECT_EQ(shot->pixel(395, nearest_y), BLACK);
  EXPECT_EQ(shot->pixel(405, nearest_y), WHITE_PIXEL);
  const int linear_y = cases[1].y + 10;
  // Halfway between the texel centres the blend is about half of 255, near 129. The bounds leave
  // room for rounding yet shut out the 0 or 255 that nearest filtering would give.
  const auto middle = shot->pixel(400, linear_y);
  EXPECT_GT(middle[0], 90);
  EXPECT_LT(middle[0], 165);
  // Left of the first texel centre, linear filtering gives pure black when it clamps at the edge;
  // a wrapping texture would mix in about 4.5% of the white texel, a value around 11.
  EXPECT_EQ(shot->pixel(345, linear_y), BLACK);
}

TEST(Texture, TheLastHandleReleasesTheTextureAndHandlesMayOutliveTheShell) {
  GLuint released = 0;
  GLboolean alive_while_copied = GL_FALSE;
  GLboolean alive_after_release = GL_TRUE;
  TextureHandle survivor;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    if (ctx.frame_index() == 0) {
      TextureHandle first = ctx.load_texture("a", Image::filled(1, 1, RED_PIXEL), TextureFilter::linear);
      TextureHandle copy = first;
      // The id carries the GL texture name in a pointer-sized value. It is saved as a number
      // because both handles are emptied before the last query.
      released = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(first.id()));
      first = TextureHandle();
      // glIsTexture needs a current GL context, so both answers are taken inside the callback and
      // checked after the run.
      alive_while_copied = glIsTexture(released);
      copy = TextureHandle();
      alive_after_release = glIsTexture(released);
      survivor = ctx.load_texture("b", Image::filled(1, 1, RED_PIXEL), TextureFilter::linear);
    }
    if (ctx.frame_index() == 1) ctx.request_close();
    ctx.request_repaint();
  });
  EXPECT_NE(released, 0u);
  EXPECT_EQ(alive_while_copied, GL_TRUE);
  EXPECT_EQ(alive_after_release, GL_FALSE);
  // The GL context is gone: updating and dropping the handle must do nothing.
  survivor.set(Image::filled(2, 2, BLUE));
  EXPECT_EQ(survivor.width(), 1);
  survivor = TextureHandle();
}

TEST(Texture, InvalidImagesMakeNoTextureAndChangeNone) {
  TextureHandle made_from_bad;
  TextureHandle good;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    Image bad = Image::filled(2, 2, RED_PIXEL);
    // A 2 × 2 RGBA image needs 2 × 2 × 4 = 16 bytes; the 15 left no longer match the width and
    // height it still claims.
    bad.rgba.pop_back();
    made_from_bad = ctx.load_texture("bad", bad, TextureFilter::linear);
    good = ctx.load_texture("good", Image::filled(2, 2, RED_PIXEL), TextureFilter::linear);
    good.set(bad);
    good.set(Image{});
    ctx.request_close();
  });
  EXPECT_FALSE(made_from_bad);
  EXPECT_EQ(good.width(), 2);
  good = TextureHandle();
}

TEST(Fonts, RebuildRunsBetweenFramesAndTheAtlasIsUploadedAgain) {
  std::vector<bool> ran_inside_frame;
  std::vector<std::uint64_t> rebuilt_before_frame;
  std::vector<int> fonts_seen;  // in each pass of frames 0 to 2
  bool texture_present = false;
  // The inner lambda runs after add_font has returned, so size is copied; a reference would point
  // to a dead parameter. The vectors it fills by reference outlive the run.
  auto add_font = [&](shell::Context& ctx, float size) {
    ctx.request_font_rebuild([&, size](ImFontAtlas& atlas) {
      // WithinFrameScope comes from imgui_internal.h and is true from NewFrame until the frame
      // ends. The atlas may not be changed in that span.
      ran_inside_frame.push_back(ImGui::GetCurrentContext()->WithinFrameScope);
      rebuilt_before_frame.push_back(ctx.frame_index());
      ImFontConfig config;
      config.SizePixels = size;
      atlas.AddFontDefault(&config);
    });
  };
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    ImGuiIO& io = ImGui::GetIO();
    fonts_seen.push_back(io.Fonts->Fonts.Size);
    // Frame 0 asks for fonts before any frame was shown: it runs again once they are baked, and
    // that pass is the one shown. Later requests wait for the next frame.
    if (ctx.frame_index() == 0 && fonts_seen.size() == 1) {
      // The check on fonts_seen.size() confines these requests to the first pass; the second pass
      // of frame 0 would otherwise queue both fonts again.
      add_font(ctx, 20.0f);
      add_font(ctx, 26.0f);
      EXPECT_TRUE(ran_inside_frame.empty()) << "the rebuild waits for the frame to end";
    }
    if (ctx.frame_index() == 1) add_font(ctx, 30.0f);
    if (ctx.frame_index() == 2) {
      texture_present = io.Fonts->TexID != nullptr && io.Fonts->IsBuilt();
      ImGui::PushFont(io.Fonts->Fonts.back());
      ImGui::GetBackgroundDrawList()->AddText(ImVec2(10, 10), IM_COL32_WHITE, "big");
      ImGui::PopFont();
      ctx.request_close();
    }
    ctx.request_repaint();
  });
  EXPECT_EQ(ran_inside_frame, std::vector<bool>(3, false));
  // The two fonts of frame 0 are added while the index is still 0, as that frame is repeated; the
  // one asked for in frame 1 is added once the index has moved to 2.
  EXPECT_EQ(rebuilt_before_frame, (std::vector<std::uint64_t>{0, 0, 2}));
  // The default font, then the two added before frame 0 was shown, then the third.
  EXPECT_EQ(fonts_seen, (std::vector<int>{1, 3, 3, 4}));
  EXPECT_TRUE(texture_present);
}

}  // namespace

namespace {

TEST(Fonts, ARebuildAskedForInTheCreatorIsReadyInTheFirstFrame) {
  int fonts_in_first_frame = 0;
  bool texture_present = false;
  auto update = [&](shell::Context& ctx) {
    ImGuiIO& io = ImGui::GetIO();
    fonts_in_first_frame = io.Fonts->Fonts.Size;
    texture_present = io.Fonts->TexID != nullptr;
    ctx.request_close();
  };
  auto result = shell::run(shell_test::window_options(), [&](shell::Context& ctx) {
    ctx.request_font_rebuild([](ImFontAtlas& atlas) {
      // Clear drops whatever font the atlas already holds, so the count is exactly the two added
      // here; a default font left in would make it three.
      atlas.Clear();
      ImFontConfig config;
      config.SizePixels = 18;
      atlas.AddFontDefault(&config);
      atlas.AddFontDefault(&config);
    });
    return std::make_unique<shell_test::FnApp>(update, std::array<std::uint8_t, 4>{0, 0, 0, 255});
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(fonts_in_first_frame, 2);
  EXPECT_TRUE(texture_present);
}

TEST(Fonts, WorkWhileTheWindowOpensRunsOnAThreadOfItsOwnWithNoToolkitContextAndEndsBeforeTheApp) {
  std::thread::id worker;
  bool context_then = true;
  std::atomic<bool> ended{false};
  bool ended_before_creator = false;
  auto options = shell_test::window_options();
  options.while_opening = [&] {
    worker = std::this_thread::get_id();
    context_then = ImGui::GetCurrentContext() != nullptr;
    // What the board does there: fonts made with the toolkit's allocator, for the app to take.
    ImFont* font = IM_NEW(ImFont)();
    IM_DELETE(font);
    ended = true;
  };
  auto result = shell::run(options, [&](shell::Context& ctx) {
    ended_before_creator = ended.load();
    ctx.request_close();
    return std::make_unique<shell_test::FnApp>([](shell::Context&) {}, std::array<std::uint8_t, 4>{0, 0, 0, 255});
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  // A default-constructed id names no thread, so this fails if while_opening was not run.
  EXPECT_NE(worker, std::thread::id{});
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_FALSE(context_then);
  EXPECT_TRUE(ended_before_creator);
}

TEST(Texture, PixelsTheGpuRefusesGiveNoTextureAndOneReport) {
  std::vector<std::string> reports;
  shell::set_texture_error_reporter(
      [&](const std::string& name, const std::string& error) { reports.push_back(name + ": " + error); });
  int max_side = 0;
  TextureHandle refused, kept;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    max_side = ctx.max_texture_size();
    // The image itself is well formed. Its width, one texel over the limit, is what makes GL
    // refuse it, so the test reaches the upload error and not the check for malformed images.
    const Image too_wide = Image::filled(max_side + 1, 1, RED_PIXEL);
    refused = ctx.load_texture("too wide", too_wide, TextureFilter::linear);
    kept = ctx.load_texture("swatch", Image::filled(2, 2, RED_PIXEL), TextureFilter::linear);
    // Replaced twice by pixels the GPU refuses: reported once.
    kept.set(too_wide);
    kept.set(too_wide);
    ctx.request_close();
  });
  // The reporter refers to the local reports, so it is taken out before the test returns; left in
  // place, a later refusal would write to a dead vector.
  shell::set_texture_error_reporter({});
  EXPECT_GT(max_side, 0);
  EXPECT_FALSE(refused) << "a texture without pixels would draw as a black box";
  EXPECT_TRUE(kept);
  // Three refused uploads leave two entries: one for the load and one for the two set calls on the
  // same texture.
  EXPECT_EQ(reports, (std::vector<std::string>{"too wide: GL_INVALID_VALUE", "swatch: GL_INVALID_VALUE"}));
  kept = {};
}

}  // namespace
