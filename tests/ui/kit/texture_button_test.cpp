/*
 * Checks two parts of the UI kit without a real window. The texture test follows one image through
 * registration, upload to a fake shell, replacement and release, where each change takes effect
 * only at the next upload_textures call. The button test runs one frame per case with a hand-set
 * pointer and reads the click from that same frame.
 */
#include <gtest/gtest.h>

#include "lib/shell/fake_context.h"
#include "src/ui/kit/ui.h"

namespace halvoro::ui::kit {
namespace {

TEST(KitTextures, UploadedBetweenFramesUpdatedInPlaceAndReleasedOnceLetGo) {
  Context ctx;
  shell::FakeContext shell;
  auto texture = ctx.register_texture("frame", shell::Image::filled(4, 2, {1, 2, 3, 255}));
  EXPECT_EQ(texture->name(), "frame");
  EXPECT_FALSE(texture->ref()) << "nothing to draw before the upload";
  EXPECT_TRUE(ctx.textures_pending());

  ctx.upload_textures(shell);
  EXPECT_FALSE(ctx.textures_pending());
  ASSERT_TRUE(texture->ref());
  const void* id = texture->ref()->id;
  EXPECT_EQ(texture->ref()->size, (Vec2{4, 2}));
  ASSERT_EQ(shell.loaded_textures.size(), 1u);
  EXPECT_EQ(shell.loaded_textures[0].name(), "frame");

  texture->set(shell::Image::filled(8, 6, {0, 0, 0, 255}));
  EXPECT_EQ(texture->ref()->size, (Vec2{4, 2})) << "the new pixels wait for the upload";
  ctx.upload_textures(shell);
  // An unchanged id, with still one loaded texture below, shows the new pixels went into the
  // existing texture although the size changed.
  EXPECT_EQ(texture->ref()->id, id);
  EXPECT_EQ(texture->ref()->size, (Vec2{8, 6}));
  EXPECT_EQ(shell.loaded_textures.size(), 1u);

  // A weak pointer watches the lifetime without extending it, so after the reset only another
  // owner can keep the texture alive.
  std::weak_ptr<Texture> held = texture;
  texture.reset();
  EXPECT_FALSE(held.expired()) << "kept until the frame that drew it is over";
  EXPECT_TRUE(ctx.textures_pending());
  ctx.upload_textures(shell);
  EXPECT_TRUE(held.expired());
}

TEST(KitButton, ClickedOnlyByAPressOverItWithNoWindowAbove) {
  const struct {
    const char* what;
    Vec2 pos;
    bool pressed, over_window, clicked;
  } cases[] = {
      {"a press over it", {20, 12}, true, false, true},
      {"hovered only", {20, 12}, false, false, false},
      {"a press beside it", {300, 12}, true, false, false},
      {"a window above it", {20, 12}, true, true, false},
  };
  for (const auto& c : cases) {
    Context ctx;
    ctx.set_screen_size({400, 100});
    ctx.fonts().use_fixed_advance(0.5f);
    ctx.begin_frame();
    Context::Pointer p;
    p.pos = c.pos;
    p.pressed = c.pressed;
    p.down = c.pressed;
    p.over_window = c.over_window;
    ctx.set_pointer(p);
    bool clicked = false;
    // No release is ever sent, so the click has to come from the press itself.
    central_panel(ctx, Frame{}, [&](Ui& ui) { clicked = ui.button("Retry", FontId::proportional(16), WHITE); });
    EXPECT_EQ(clicked, c.clicked) << c.what;
    const auto& shapes = ctx.layers()[0].shapes;
    ASSERT_FALSE(shapes.empty());
  }
}

}  // namespace
}  // namespace halvoro::ui::kit
