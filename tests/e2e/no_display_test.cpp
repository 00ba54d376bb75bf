// The real board program started where there is no display (none named, or one named that no
// server serves): it says so in one line and ends, instead of running on where nobody sees it. SDL's own choice of a driver that needs no display
// still runs it.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/shell/shell.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"

namespace halvoro::e2e::no_display {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


std::map<std::string, std::optional<std::string>> without_display(const fs::path& data_home,
                                                                  std::optional<std::string> video_driver) {
  auto env = board_environment(data_home);
  env["DISPLAY"] = std::nullopt;
  env["WAYLAND_DISPLAY"] = std::nullopt;
  env["SDL_VIDEODRIVER"] = std::move(video_driver);
  return env;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

constexpr const char* FIRST_LINE = "iOS bootstrap using config: ";

// A display number no X server has (none listens at its socket).
std::string unused_display() {
  for (int number = 5000 + ::getpid() % 1000;; ++number) {
    // Appended rather than joined to a literal, which GCC 12 misreads as an overlapping copy.
    const std::string digits = std::to_string(number);
    std::string socket = "/tmp/.X11-unix/X", lock = "/tmp/.X", name = ":";
    socket += digits;
    lock += digits;
    lock += "-lock";
    name += digits;
    if (!fs::exists(socket) && !fs::exists(lock)) return name;
  }
}

// With no DISPLAY at all, and with one that names no server: nothing there to wait for, so the
// program ends at once rather than after the time a slow display is given.
TEST(NoDisplay, TheProgramSaysHowToRunItAndEndsPromptly) {
  for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional(unused_display())}) {
    SCOPED_TRACE(display.value_or("no DISPLAY"));
    testing::TempDir temp;
    auto env = without_display(temp.path() / "data", std::nullopt);
    env["DISPLAY"] = display;
    BoardProcess board(PROGRAM, env, temp.path() / "board.log");
    ASSERT_EQ(board.spawn_error(), "");
    // The clock starts once the program is under way (its first start-up line), not at the spawn.
    ASSERT_TRUE(wait_until([&] { return board.log().find(FIRST_LINE) != std::string::npos || !board.running(); }, BUSY_WAIT))
        << board.log();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return !board.running(); }, BUSY_WAIT)) << "still running with no display\n" << board.log();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cerr << "the program ended " << took.count() << " ms after its first line\n";
    // Well under a second on a quiet machine; the bound tells a program that gives up from one that
    // waits for a display to appear or answer, with room for a busy one.
    EXPECT_LT(took, shell::X_ANSWER_LIMIT);

    const auto status = board.stop(SIGKILL, 1s);
    ASSERT_TRUE(status);
    EXPECT_EQ(describe_status(*status), "exit 1") << board.log();
    const std::string log = board.log();
    EXPECT_EQ(count(log, "no display was found"), 1u) << log;
    EXPECT_NE(log.find("ERROR halvoro::ios_host: failed to start app: " + std::string(shell::NO_DISPLAY_ERROR) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("xvfb-run"), std::string::npos) << log;
    EXPECT_EQ(log.find(" WARN "), std::string::npos) << log;
  }
}

TEST(NoDisplay, ADriverNamedInSdlVideodriverStillRuns) {
  // SDL's offscreen driver needs no display; asked for by name, the board runs on it.
  testing::TempDir temp;
  BoardProcess board(PROGRAM, without_display(temp.path() / "data", "offscreen"), temp.path() / "board.log");
  ASSERT_EQ(board.spawn_error(), "");
  ASSERT_TRUE(wait_until([&] { return board.log().find("iOS backend environment override: offscreen") != std::string::npos ||
                                      !board.running(); },
                         BUSY_WAIT))
      << board.log();
  // Running on well after the point where a board without a display ends. (Its end is not what
  // is shown here: the offscreen driver's GL library, unloaded by then, leaves allocations that the
  // leak check at exit cannot attribute.)
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(board.running()) << board.log();
  const std::string log = board.log();
  EXPECT_EQ(log.find("no display was found"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_TRUE(board.stop(SIGKILL, EXIT_LIMIT));
}

}  // namespace
}  // namespace halvoro::e2e::no_display
