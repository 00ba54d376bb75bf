// The headless Context that application tests drive.
#include <gtest/gtest.h>

#include "lib/shell/fake_context.h"

namespace {

using shell::FakeContext;
using shell::Image;
using shell::TextureFilter;

TEST(FakeContext, RecordsRequestsAndGivesTexturesDistinctIdsWithoutAGpu) {
  FakeContext ctx;
  // Events are placed straight into the current frame's list, with no window to produce them.
  ctx.frame_events.emplace_back(shell::KeyEvent{shell::Key::f1, true});
  ctx.frame_events.emplace_back(shell::KeyEvent{shell::Key::home, false});
  EXPECT_TRUE(ctx.key_pressed(shell::Key::f1));
  EXPECT_FALSE(ctx.key_pressed(shell::Key::home)) << "a release is not a press";

  ctx.request_repaint_after(0.1);
  ctx.request_repaint();
  ctx.request_screenshot(std::string("cmd-1"));
  // Of several requests the soonest counts: an immediate one beats the 0.1 seconds asked for
  // before it.
  EXPECT_EQ(ctx.earliest_repaint(), 0.0);
  ASSERT_EQ(ctx.screenshot_requests.size(), 1u);
  // any_cast needs the exact type stored, which is why the request wraps its text in a
  // std::string.
  EXPECT_EQ(std::any_cast<std::string>(ctx.screenshot_requests[0]), "cmd-1");

  auto a = ctx.load_texture("logo", Image::filled(3, 2, {1, 2, 3, 255}), TextureFilter::linear);
  auto b = ctx.load_texture("payment_zelle", Image::filled(1, 1, {0, 0, 0, 255}), TextureFilter::nearest);
  // An image without pixels gives an empty handle and leaves no trace in loaded_textures, which
  // holds two entries below.
  EXPECT_FALSE(ctx.load_texture("bad", Image{}, TextureFilter::linear));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.id(), nullptr);
  EXPECT_NE(a.id(), b.id());
  a.set(Image::filled(5, 4, {0, 0, 0, 255}), TextureFilter::nearest);
  EXPECT_EQ(a.width(), 5);
  EXPECT_EQ(a.filter(), TextureFilter::nearest);
  EXPECT_EQ(ctx.loaded_textures.size(), 2u);

  ctx.connected_displays.push_back({1, "external", {1280, 0, 1920, 1080}});
  // An unknown display id is refused; the known one also resizes the content to that display's
  // 1920 width.
  EXPECT_FALSE(ctx.move_window_to_display(2));
  EXPECT_TRUE(ctx.move_window_to_display(1));
  EXPECT_EQ(ctx.window_display(), 1);
  EXPECT_EQ(ctx.content_rect().width(), 1920);

  // A new frame drops the old events and repaint requests and moves the clock on by the step
  // given.
  ctx.next_frame(0.5);
  EXPECT_TRUE(ctx.events().empty());
  EXPECT_FALSE(ctx.earliest_repaint().has_value());
  EXPECT_DOUBLE_EQ(ctx.time(), 0.5);
  EXPECT_EQ(ctx.frame_index(), 1u);
}

}  // namespace
