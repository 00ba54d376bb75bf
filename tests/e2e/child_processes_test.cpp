// The real board program with the live stream on, and stand-ins for ffmpeg and yt-dlp on PATH that
// each start programs of their own (one in the wrapper's process group, one in a session of its
// own, one orphaned at once) and then hang. Whatever ends the board (SIGKILL, a crash, SIGTERM),
// nothing the stand-ins started may still run a few seconds later, as /proc shows it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/config/app_config.h"
#include "src/config/toml_writer.h"
#include "support/temp_dir.h"
#include "tests/e2e/board_process.h"
#include "tests/e2e/x_screen.h"

namespace halvoro::e2e::child_processes {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// A process as /proc shows it.
struct ProcEntry {
  pid_t pid = 0;
  char state = '?';
  pid_t group = 0;
  pid_t session = 0;
};

std::optional<ProcEntry> read_proc(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The name stands in parentheses and may hold spaces: the fields after it follow the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  ProcEntry e;
  e.pid = pid;
  pid_t parent = 0;
  if (!(rest >> e.state >> parent >> e.group >> e.session)) return std::nullopt;
  return e;
}

std::vector<ProcEntry> all_processes() {
  std::vector<ProcEntry> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto e = read_proc(std::stoi(name)); e && e->state != 'Z') out.push_back(*e);
  }
  return out;
}

// A stand-in for `name`: answers the version checks, and otherwise starts three programs that
// would run for minutes, records its own pid and theirs in <dir>/<name>.pids, and hangs.
void write_stub(const fs::path& bin, const fs::path& dir, const std::string& name) {
  const std::string d = dir.string();
  const std::string script =
      "#!/bin/sh\n"
      "case \"$1\" in -version|--version) exit 0;; esac\n"
      "sleep 300 & a=$!\n"
      "setsid sleep 300 & b=$!\n"
      "(setsid sleep 300 & echo $! > '" + d + "/" + name + ".orphan')\n"
      "echo \"$$ $a $b $(cat '" + d + "/" + name + ".orphan')\" > '" + d + "/" + name + ".tmp'\n"
      "mv '" + d + "/" + name + ".tmp' '" + d + "/" + name + ".pids'\n"
      "exec sleep 300\n";
  const fs::path path = bin / name;
  std::ofstream(path) << script;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<pid_t> read_pids(const fs::path& file) {
  std::vector<pid_t> pids;
  std::istringstream in(testing::read_file(file));
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

class BoardChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PROGRAM)) << PROGRAM;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE(screen_.open()) << "cannot open X display " << std::getenv("DISPLAY");
  }

  ScreenSession screen_;
};

TEST_F(BoardChildren, NothingTheLiveStreamStartedOutlivesTheBoard) {
  const struct {
    const char* stage;
    const char* url;
    const char* program;  // the stand-in that hangs in this stage
  } stages[] = {
      {"streaming", "https://stream.test/live/index.m3u8", "ffmpeg"},
      {"resolving", "https://www.youtube.com/watch?v=live", "yt-dlp"},
  };
  const struct {
    const char* what;
    int signal;
  } endings[] = {{"SIGKILL", SIGKILL}, {"SIGSEGV", SIGSEGV}, {"SIGTERM", SIGTERM}};

  for (const auto& stage : stages) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(stage.stage) + ", ended by " + ending.what);
      const testing::TempDir temp;
      const fs::path bin = temp.path() / "bin", records = temp.path() / "records";
      const fs::path data_home = temp.path() / "data", documents = data_home / "halvoro";
      fs::create_directories(bin);
      fs::create_directories(records);
      fs::create_directories(documents);
      for (const char* name : {"ffmpeg", "yt-dlp"}) write_stub(bin, records, name);

      auto cfg = config::AppConfig::load_or_default(BUNDLED_CONFIG);
      ASSERT_TRUE(cfg) << cfg.error().message();
      cfg->onboarding_completed = true;
      cfg->experimental.web_embed_enabled = true;
      cfg->experimental.web_embed_url = stage.url;
      cfg->experimental.web_embed_autoplay = true;
      cfg->experimental.web_embed_replace = config::WebEmbedReplacePanel::jewish_history;
      auto text = config::write_app_config_toml(*cfg, config::TomlLayout::pretty);
      ASSERT_TRUE(text) << text.error().message();
      const fs::path config_path = documents / "config.toml";
      std::ofstream(config_path) << *text;
      fs::permissions(config_path, fs::perms::owner_read | fs::perms::owner_write);

      const char* path_env = std::getenv("PATH");
      BoardProcess board(PROGRAM,
                         {
                             {"XDG_DATA_HOME", data_home.string()},
                             {"PATH", bin.string() + ":" + (path_env ? path_env : "/usr/bin:/bin")},
                             {"NO_COLOR", "1"},
                             {"LSAN_OPTIONS", "suppressions=" HALVORO_SOURCE_DIR
                                              "/tests/lsan.supp:print_suppressions=0"},
                             {"HALVORO_CONFIG", std::nullopt},
                             {"HALVORO_CONFIG_DIR", std::nullopt},
                             {"HALVORO_RESOURCE_DIR", std::nullopt},
                             {"SDL_VIDEODRIVER", std::nullopt},
                         },
                         temp.path() / "board.log");
      ASSERT_EQ(board.spawn_error(), "");

      const fs::path pid_file = records / (std::string(stage.program) + ".pids");
      ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file) || !board.running(); }, 120s))
          << stage.program << " never started\n" << board.log();
      ASSERT_TRUE(board.running()) << board.log();
      const std::vector<pid_t> recorded = read_pids(pid_file);
      ASSERT_EQ(recorded.size(), 4u) << testing::read_file(pid_file);

      // The groups and sessions the stand-in's programs are in, other than the test's own (the
      // board shares those).
      const auto self = read_proc(::getpid());
      ASSERT_TRUE(self);
      std::set<pid_t> pids(recorded.begin(), recorded.end()), groups, sessions;
      // A recorded helper may not have left for its own session yet: wait until it has.
      bool all_running = true;
      wait_until(
          [&] {
            groups.clear();
            sessions.clear();
            all_running = true;
            for (const pid_t pid : recorded) {
              const auto e = read_proc(pid);
              if (!e || e->state == 'Z') {
                all_running = false;
                continue;
              }
              if (e->group != self->group) groups.insert(e->group);
              if (e->session != self->session) sessions.insert(e->session);
            }
            return !all_running || sessions.size() >= 2;
          },
          30s);
      ASSERT_TRUE(all_running) << "a recorded program is not running before the board ends";
      EXPECT_GE(sessions.size(), 2u) << "the stand-in's setsid children were not seen";

      ASSERT_TRUE(board.stop(ending.signal, 60s)) << "the board did not end\n" << board.log();

      std::vector<ProcEntry> left;
      const bool all_gone = wait_until(
          [&] {
            left.clear();
            for (const ProcEntry& e : all_processes()) {
              if (pids.contains(e.pid) || groups.contains(e.group) || sessions.contains(e.session)) left.push_back(e);
            }
            return left.empty();
          },
          60s);  // proves they go, not how soon: a busy machine reaps them late
      std::string named;
      for (const ProcEntry& e : left) {
        named += " " + std::to_string(e.pid) + " (group " + std::to_string(e.group) + ", session " +
                 std::to_string(e.session) + ")";
      }
      EXPECT_TRUE(all_gone) << "still running after the board ended:" << named;
      for (const ProcEntry& e : left) ::kill(e.pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace halvoro::e2e::child_processes
