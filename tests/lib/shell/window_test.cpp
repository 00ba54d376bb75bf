// The window: title, full screen, content rectangle, displays and placement.
#include <SDL.h>
#include <gtest/gtest.h>

#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "shell_test_support.h"

namespace {

TEST(Window, OpensWithTitleAndSizeAndReportsItsContentRectangle) {
  auto options = shell_test::window_options();
  options.title = "Board — לוח";
  options.width = 500;
  options.height = 300;
  std::string title;
  shell::Rect content;
  std::optional<int> display;
  bool fullscreen = true;
  shell_test::run_app(options, [&](shell::Context& ctx) {
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) title = SDL_GetWindowTitle(window);
    content = ctx.content_rect();
    display = ctx.window_display();
    fullscreen = ctx.fullscreen();
    ctx.request_close();
  });
  EXPECT_EQ(title, "Board — לוח");
  EXPECT_EQ(content, (shell::Rect{{0, 0}, {500, 300}}));
  EXPECT_EQ(display, 0);
  EXPECT_FALSE(fullscreen);
}

TEST(Window, FullScreenCoversTheDisplayAndMovingKeepsItThere) {
  auto options = shell_test::window_options();
  options.fullscreen = true;
  std::vector<shell::Display> found;
  shell::Rect content;
  bool fullscreen = false;
  bool fullscreen_at_first = false;
  bool moved_to_missing = true;
  bool moved = false;
  shell_test::run_app(options, [&](shell::Context& ctx) {
    if (ctx.frame_index() == 0) fullscreen_at_first = ctx.fullscreen();
    found = shell::displays();
    if (ctx.frame_index() == 1) {
      moved_to_missing = ctx.move_window_to_display(static_cast<int>(found.size()));
      moved = ctx.move_window_to_display(0);
    }
    content = ctx.content_rect();
    fullscreen = ctx.fullscreen();
    // X applies full screen asynchronously: wait for the window to match the display.
    if (ctx.frame_index() > 1 && !found.empty() && content.width() == found[0].bounds.width &&
        content.height() == found[0].bounds.height) {
      ctx.request_close();
    }
    ctx.request_repaint_after(0.02);
  });
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].index, 0);
  EXPECT_GT(found[0].bounds.width, 0);
  EXPECT_EQ(content.width(), found[0].bounds.width);
  EXPECT_EQ(content.height(), found[0].bounds.height);
  EXPECT_TRUE(fullscreen_at_first) << "a full-screen window says so from its first frame";
  EXPECT_TRUE(fullscreen);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(moved_to_missing);
}

TEST(Window, ACreatorThatGivesNoAppIsAnError) {
  auto result = shell::run(shell_test::window_options(), [](shell::Context&) { return nullptr; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the application could not be created");
}

TEST(Window, DisplaysStayKnownAfterARunAndTheNextRunStartsWithAnEmptyQueue) {
  std::size_t second_run_events = 99;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    shell::inject::key_tap(shell::Key::a);  // left behind when the run ends
    ctx.request_close();
  });
  EXPECT_FALSE(shell::displays().empty());
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    second_run_events = 0;
    for (const auto& event : ctx.events()) second_run_events += std::holds_alternative<shell::KeyEvent>(event);
    ctx.request_close();
  });
  EXPECT_EQ(second_run_events, 0u);
}

}  // namespace
