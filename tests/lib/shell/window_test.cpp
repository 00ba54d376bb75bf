// The window: title, full screen, content rectangle, displays and placement.
#include <SDL.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "lib/shell/inject.h"
#include "lib/shell/shell.h"
#include "lib/shell/shell_core.h"
#include "shell_test_support.h"

namespace {

// The driver the shell loads while SDL starts is the window's own: one driver file in the process.
TEST(Window, TheGlDriverLoadedWhileSdlStartsIsTheOneTheWindowUses) {
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) { ctx.request_close(); });
  std::set<std::pair<dev_t, ino_t>> drivers;
  // dl_iterate_phdr walks the shared objects loaded in the process, here after the run has ended.
  // Its callback is a plain function pointer, so the lambda captures nothing and gets the set
  // through out.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) -> int {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        struct stat st {};
        // Files are told apart by device and inode rather than by path, so one driver reached
        // through two names or links counts once.
        if (name.ends_with("_dri.so") && stat(name.c_str(), &st) == 0)
          static_cast<std::set<std::pair<dev_t, ino_t>>*>(out)->insert({st.st_dev, st.st_ino});
        // Zero keeps the walk going; another value would stop it at this object.
        return 0;
      },
      &drivers);
  const auto early = shell::mesa_dri_driver_file();
  ASSERT_TRUE(early) << "this machine draws with Mesa";
  struct stat st {};
  ASSERT_EQ(stat(early->c_str(), &st), 0) << *early;
  EXPECT_EQ(drivers, (std::set<std::pair<dev_t, ino_t>>{{st.st_dev, st.st_ino}}));

  // Where the drivers are said to be, the first folder named.
  const char* was = std::getenv("LIBGL_DRIVERS_PATH");
  // Copied because the setenv below may overwrite or free the string getenv points to. A missing
  // variable stays nullopt, so it is unset again afterwards and not left empty.
  const std::optional<std::string> kept = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("LIBGL_DRIVERS_PATH", "/opt/mesa/dri:/usr/lib/dri", 1);
  EXPECT_EQ(shell::mesa_dri_driver_file(), "/opt/mesa/dri/swrast_dri.so");
  if (kept) setenv("LIBGL_DRIVERS_PATH", kept->c_str(), 1);
  else unsetenv("LIBGL_DRIVERS_PATH");
}

TEST(Window, OpensWithTitleAndSizeAndReportsItsContentRectangle) {
  auto options = shell_test::window_options();
  options.title = "Board — לוח";
  options.width = 500;
  options.height = 300;
  std::string title;
  shell::Rect content;
  std::optional<int> display;
  // Starts at the value the check rejects, so the test can't pass without the callback having run.
  bool fullscreen = true;
  shell_test::run_app(options, [&](shell::Context& ctx) {
    // SDL finds the window through the GL context current in the callback. The title is copied
    // because SDL owns the string and the window is gone by the time of the check.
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
      // Display indexes count from 0, so found.size() is one past the last: with one display, 1 is
      // asked for and must be refused.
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
    // With max_frames at 200, waits of 0.02 seconds give the window roughly 4 seconds to reach the
    // display's size before the run ends.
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
  // Calls shell::run directly, as run_app would fail the test on the error expected here.
  auto result = shell::run(shell_test::window_options(), [](shell::Context&) { return nullptr; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the application could not be created");
}

TEST(Window, DisplaysStayKnownAfterARunAndTheNextRunStartsWithAnEmptyQueue) {
  // The callback sets this to 0 before counting, so a 99 left over means the second run never
  // reached a frame, and the check fails.
  std::size_t second_run_events = 99;
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    shell::inject::key_tap(shell::Key::a);  // left behind when the run ends
    ctx.request_close();
  });
  EXPECT_FALSE(shell::displays().empty());
  shell_test::run_app(shell_test::window_options(), [&](shell::Context& ctx) {
    second_run_events = 0;
    // Counts key events alone, since opening a window may bring events of its own.
    for (const auto& event : ctx.events()) second_run_events += std::holds_alternative<shell::KeyEvent>(event);
    ctx.request_close();
  });
  EXPECT_EQ(second_run_events, 0u);
}

}  // namespace
