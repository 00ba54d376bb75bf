// The real board program's start where something around it is wrong: an X server that takes the
// connection and never answers, an X server of two screens, a kept font atlas whose records lie
// behind a right checksum, a documents folder that cannot be used, and SDL's D-Bus start-up
// forking while the board loads. Each is met as an owner meets it: the program started on it.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/shell/shell.h"
#include "src/config/app_config.h"
#include "src/ui/kit/atlas_cache.h"
#include "src/ui/theme.h"
#include "support/atlas_file.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::map<std::string, std::optional<std::string>>;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The board's environment for a start with its documents under `data_home`.
Env board_env(const fs::path& data_home) { return board_environment(data_home); }

// The bundled configuration with `edit` applied, as the documents folder's config.toml.
void write_config(const fs::path& data_home, const std::function<void(std::string&)>& edit) {
  std::string text = testing::read_file(BUNDLED_CONFIG);
  edit(text);
  fs::create_directories(data_home / "halvoro");
  std::ofstream(data_home / "halvoro" / "config.toml", std::ios::binary | std::ios::trunc) << text;
  fs::permissions(data_home / "halvoro" / "config.toml", fs::perms::owner_read | fs::perms::owner_write);
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// ------------------------------------------------------------------------------------------------
// An X server that takes connections and never answers: a local socket in the abstract namespace,
// where the X library looks first, at a display number no server uses.

class SilentXServer {
 public:
  SilentXServer() {
    for (int number = 4000 + ::getpid() % 1000; number < 6000 && fd_ < 0; number += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      std::memcpy(addr.sun_path + 1, name.data(), name.size());
      const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 8) == 0) {
        fd_ = fd;
        display_ = std::string(":").append(std::to_string(number));
      } else {
        ::close(fd);
      }
    }
    if (fd_ >= 0) acceptor_ = std::thread([this] { accept_and_hold(); });
  }
  ~SilentXServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (int fd : held_) ::close(fd);
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& display() const { return display_; }
  int accepted() const { return accepted_.load(); }

 private:
  void accept_and_hold() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      held_.push_back(client);  // read nothing, answer nothing
      ++accepted_;
    }
  }

  int fd_ = -1;
  std::string display_;
  std::thread acceptor_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;
};

TEST(Startup, AnXServerThatNeverAnswersEndsTheStartWithOneLineNamingTheDisplay) {
  SilentXServer server;
  ASSERT_FALSE(server.display().empty()) << "no free display number for the silent server";
  testing::TempDir temp;
  Env env = board_env(temp.path() / "data");
  env["DISPLAY"] = server.display();
  env["WAYLAND_DISPLAY"] = std::nullopt;
  BoardProcess board(PROGRAM, env, temp.path() / "board.log");
  ASSERT_EQ(board.spawn_error(), "");
  // The clock starts once the program is under way (its first start-up line), not at the spawn.
  ASSERT_TRUE(wait_until([&] { return board.log().find("iOS bootstrap using config: ") != std::string::npos; }, BUSY_WAIT))
      << board.log();
  const auto started = std::chrono::steady_clock::now();
  // A test of a hang: the program gives up once the server has been silent for the limit, well
  // inside this on a busy machine.
  ASSERT_TRUE(wait_until([&] { return !board.running(); }, shell::X_ANSWER_LIMIT + 120s))
      << "still waiting for the silent server\n"
      << board.log();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const auto status = board.stop(SIGKILL, 1s);
  ASSERT_TRUE(status);
  EXPECT_EQ(describe_status(*status), "exit 1") << board.log();
  EXPECT_GE(server.accepted(), 1) << "the program never connected";
  EXPECT_GE(took, shell::X_ANSWER_LIMIT) << "gave up on a server that may only be slow";
  const std::string log = board.log();
  // Once when it is slow, once when the program gives up on it.
  EXPECT_EQ(count(log, server.display()), 2u) << log;
  EXPECT_EQ(count(log, " WARN "), 1u) << log;
  EXPECT_NE(log.find("WARN halvoro::app: the X display " + server.display() + " has not answered for 5 s; waiting up to 30 s\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR halvoro::ios_host: failed to start app: the X display " + server.display() +
                     " did not answer within 30 s\n"),
            std::string::npos)
      << log;
  std::cerr << "the program ended " << took.count() << " ms after its first line\n";
}

// ------------------------------------------------------------------------------------------------
// An X server of two screens, each a desktop of its own: the device's 1280 x 720 and an external
// 1920 x 1080. Automatic routing opens the board full screen on the external one and says so
// once; device_only keeps it full screen on the first, saying nothing.

TEST(Startup, TwoXScreensGetTheBoardFullScreenWhereTheModeSaysAndOneRoutingLine) {
  const struct {
    const char* mode;
    int screen;  // where the window is
    OwnScreen::Size size;
    std::size_t routed;
  } cases[] = {
      {"automatic", 1, {1920, 1080}, 1},
      {"device_only", 0, {1280, 720}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    OwnScreen server({{1280, 720}, {1920, 1080}});
    ASSERT_FALSE(server.name().empty()) << server.error();
    testing::TempDir temp;
    write_config(temp.path() / "data", [&](std::string& text) {
      replace_once(text, "mode = \"automatic\"", std::string("mode = \"") + c.mode + "\"");
    });
    Env env = board_env(temp.path() / "data");
    env["DISPLAY"] = server.name();
    BoardProcess board(PROGRAM, env, temp.path() / "board.log");
    ASSERT_EQ(board.spawn_error(), "");
    ASSERT_TRUE(wait_for_first_frame(board, BUSY_WAIT)) << board.log();
    // Several rounds of routing (one a second) after the window is up.
    std::this_thread::sleep_for(4s);
    const auto here = window_on_screen(board.pid(), server.name(), c.screen);
    ASSERT_TRUE(here) << "no window on screen " << c.screen << "\n" << board.log();
    EXPECT_EQ(here->x, 0);
    EXPECT_EQ(here->y, 0);
    EXPECT_EQ(here->width, c.size.width);
    EXPECT_EQ(here->height, c.size.height);
    EXPECT_FALSE(window_on_screen(board.pid(), server.name(), 1 - c.screen)) << "a window on the other screen too";
    const std::string log = board.log();
    EXPECT_EQ(count(log, "routed iOS board window"), c.routed) << log;
    if (c.routed) {
      EXPECT_NE(log.find("INFO halvoro::external_display: routed iOS board window external=true width=1920 height=1080\n"),
                std::string::npos)
          << log;
    }
    expect_clean_exit(board);
  }
}

// ------------------------------------------------------------------------------------------------
// A kept font atlas whose checksum is right but whose glyph records no bake writes. The start
// finds it, says once that it bakes the fonts again, and draws every letter: the board's text
// covers as much of the screen as it did on the start that wrote the file.

// Pixels of the board's text colours in the board's window (see board_program_test.cpp).
double text_share(const shell::Image& image) {
  double share = 0;
  for (std::size_t role : {4u, 7u}) {
    const auto c = ui::theme_colour(role, config::ThemePreset::heritage);
    share += colour_share(image, Rgb{c.r, c.g, c.b}, 1);
  }
  return share;
}

// The settled board's text share: a moment after the first frame, for the day data to show.
std::optional<double> settled_text_share(const BoardProcess& board) {
  if (!wait_for_first_frame(board, BUSY_WAIT)) return std::nullopt;
  std::this_thread::sleep_for(3s);
  std::optional<double> share;
  wait_until(
      [&] {
        auto image = capture_window_of(board.pid());
        if (image) share = text_share(*image);
        return image.has_value();
      },
      BUSY_WAIT);
  return share;
}

TEST(Startup, AFontAtlasCacheWithRecordsNoBakeWritesIsBakedAgainWithOneLineAndEveryLetterDraws) {
  ScreenSession screen;
  ASSERT_TRUE(screen.open());
  testing::TempDir temp;
  const fs::path data = temp.path() / "data";
  write_config(data, [](std::string& text) {
    replace_once(text, "onboarding_completed = false", "onboarding_completed = true");
  });
  const fs::path cache = data / "halvoro" / std::string(ui::kit::ATLAS_CACHE_FILE);
  double reference = 0;
  {
    BoardProcess board(PROGRAM, board_env(data), temp.path() / "first.log");
    auto share = settled_text_share(board);
    ASSERT_TRUE(share) << board.log();
    reference = *share;
    // Written beside the frames once the atlas is baked: waited for while the board runs.
    EXPECT_TRUE(wait_until([&] { return fs::exists(cache); }, BUSY_WAIT)) << board.log();
    expect_clean_exit(board);
  }
  ASSERT_TRUE(fs::exists(cache));
  const std::string sound = testing::read_file(cache);

  const struct {
    const char* damage;
    std::function<void(ImFontGlyph&)> apply;
  } cases[] = {
      {"every advance NaN", [](ImFontGlyph& g) { g.AdvanceX = std::numeric_limits<float>::quiet_NaN(); }},
      {"a code point beyond U+10FFFF",
       [](ImFontGlyph& g) {
         if (g.Codepoint == U'0') g.Codepoint = 0x3fffffff;
       }},
      {"a rectangle outside the texture",
       [](ImFontGlyph& g) {
         if (g.Codepoint == U'1') g.V1 = 7.0f;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string bytes = sound;
    ASSERT_TRUE(testing::change_atlas_glyphs(bytes, c.apply));
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    BoardProcess board(PROGRAM, board_env(data), temp.path() / "damaged.log");
    const auto share = settled_text_share(board);
    ASSERT_TRUE(share) << board.log();
    EXPECT_GE(*share, 0.7 * reference) << "the board's text drew short of the sound start's";
    const std::string log = board.log();
    EXPECT_EQ(count(log, "font atlas cache not used"), 1u) << log;
    EXPECT_EQ(count(log, "WARN halvoro::ui: font atlas cache not used"), 1u) << log;
    EXPECT_TRUE(wait_until([&] { return testing::read_file(cache) != bytes; }, BUSY_WAIT)) << "the file was not written anew";
    expect_clean_exit(board);
  }
}

// ------------------------------------------------------------------------------------------------
// A documents folder that cannot be used, even by root: its path runs through a regular file, or
// it is one. The board names it in an ERROR line and stops; nothing is written anywhere else, not
// in the working directory.

TEST(Startup, AnUnusableDocumentsFolderIsNamedInAnErrorAndNothingIsWrittenElsewhere) {
  const struct {
    const char* layout;
    const char* blocker;      // the regular file in the way, under the test's folder
    const char* data_home;    // XDG_DATA_HOME, under the test's folder
  } cases[] = {
      {"the data folder is a file", "data", "data"},
      {"the documents folder is a file", "data/halvoro", "data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    testing::TempDir temp;
    const fs::path blocker = temp.write(c.blocker, "not a folder");
    const fs::path work = temp.path() / "work";
    fs::create_directories(work);
    const fs::path documents = temp.path() / c.data_home / "halvoro";
    const fs::path old_cwd = fs::current_path();
    fs::current_path(work);
    BoardProcess board(PROGRAM, board_env(temp.path() / c.data_home), temp.path() / "board.log");
    fs::current_path(old_cwd);
    ASSERT_EQ(board.spawn_error(), "");
    ASSERT_TRUE(wait_until([&] { return !board.running(); }, BUSY_WAIT)) << board.log();
    const auto status = board.stop(SIGKILL, 1s);
    ASSERT_TRUE(status);
    EXPECT_EQ(describe_status(*status), "exit 1") << board.log();
    const std::string log = board.log();
    EXPECT_EQ(count(log, "ERROR halvoro::ios_host: cannot use the documents folder " + documents.string() + ": "), 1u)
        << log;
    EXPECT_EQ(log.find("first frame on screen"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(work)) << "written in the working directory";
    EXPECT_EQ(testing::read_file(blocker), "not a folder");
    // Nothing but the file in the way (and its folder), the working directory and the log.
    std::set<fs::path> expected{blocker, work, temp.path() / "board.log"};
    for (fs::path p = blocker.parent_path(); p != temp.path(); p = p.parent_path()) expected.insert(p);
    for (const auto& e : fs::recursive_directory_iterator(temp.path()))
      EXPECT_TRUE(expected.contains(e.path())) << "written: " << e.path();
  }
}

// ------------------------------------------------------------------------------------------------
// SDL's video start-up asks D-Bus for the session bus, which, with none running, forks a child to
// launch one. A child forked while another thread holds the allocator's lock waits for it for
// ever, so the board starts its loading threads only after that. A stand-in dbus-launch found
// first on PATH notes how many threads the board had when it forked, and refuses.

TEST(Startup, SdlForksItsDbusLauncherBeforeTheBoardStartsAnyThread) {
  ScreenSession screen;
  ASSERT_TRUE(screen.open());
  testing::TempDir temp;
  const fs::path bin = temp.path() / "bin";
  const fs::path noted = temp.path() / "threads.txt";
  temp.write("bin/dbus-launch",
             "#!/bin/sh\n"
             "p=$PPID\n"
             "while [ \"$p\" -gt 1 ] && ! grep -q '^Name:\thalvoro$' /proc/$p/status; do\n"
             "  p=$(awk '/^PPid:/ {print $2}' /proc/$p/status)\n"
             "done\n"
             "grep '^Threads:' /proc/$p/status >> '" + noted.string() + "'\n"
             "exit 1\n");
  fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // A few starts: the threads' timing differs from one to the next.
  for (int start = 0; start < 3; ++start) {
    Env env = board_env(temp.path() / "data");
    env["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    BoardProcess board(PROGRAM, env, temp.path() / "board.log");
    ASSERT_EQ(board.spawn_error(), "");
    ASSERT_TRUE(wait_for_first_frame(board, BUSY_WAIT)) << board.log();
    expect_clean_exit(board);
  }
  if (!fs::exists(noted)) GTEST_SKIP() << "SDL started no D-Bus session bus here";
  std::ifstream in(noted);
  for (std::string line; std::getline(in, line);) EXPECT_EQ(line, "Threads:\t1");
}

}  // namespace
}  // namespace halvoro::e2e::startup
