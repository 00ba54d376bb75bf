// The real board program with the live stream on, and stand-ins for ffmpeg and yt-dlp on PATH that
// each start programs of their own (one in the wrapper's process group, one in a session of its
// own, one orphaned at once, one in a group of its own, one daemon) and then hang. Whatever ends
// the board (SIGKILL, a crash, SIGTERM, or a kill of every process of its name, which the keepers
// of its children must outlive), nothing below it may still run a few seconds later, as /proc
// shows it.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/config/app_config.h"
#include "src/config/toml_writer.h"
#include "src/base/process.h"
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
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  unsigned long long start = 0;  // clock ticks after boot: tells a process from a later one of its pid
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
  if (!(rest >> e.state >> e.parent >> e.group >> e.session)) return std::nullopt;
  // Fields 7 to 21, then the start time (field 22).
  std::string skip;
  for (int i = 0; i < 15; ++i) rest >> skip;
  if (!(rest >> e.start)) return std::nullopt;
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

// A stand-in for `name`: answers the version checks, and otherwise starts programs that would run
// for minutes, each leaving the stand-in's reach its own way (one in the stand-in's process group,
// one in a session of its own, one orphaned at once, one in a group of its own, one daemon forked
// twice around a setsid), records its own pid and theirs in <dir>/<name>.pids, and hangs.
void write_stub(const fs::path& bin, const fs::path& dir, const std::string& name) {
  const std::string at = dir.string() + "/" + name;
  const std::string script =
      "#!/bin/sh\n"
      "case \"$1\" in -version|--version) exit 0;; esac\n"
      "sleep 300 & a=$!\n"
      "setsid sleep 300 & b=$!\n"
      "(setsid sleep 300 & echo $! > '" + at + ".orphan')\n"
      "python3 -c 'import os, time; os.setpgid(0, 0); time.sleep(300)' & c=$!\n"
      "python3 -c 'import os, sys, time\n"
      "if os.fork(): sys.exit(0)\n"
      "os.setsid()\n"
      "if os.fork(): sys.exit(0)\n"
      "open(sys.argv[1] + \".tmp\", \"w\").write(str(os.getpid()))\n"
      "os.rename(sys.argv[1] + \".tmp\", sys.argv[1])\n"
      "time.sleep(300)' '" + at + ".daemon'\n"
      "while [ ! -s '" + at + ".daemon' ]; do sleep 0.05; done\n"
      "echo \"$$ $a $b $(cat '" + at + ".orphan') $c $(cat '" + at + ".daemon')\" > '" + at + ".tmp'\n"
      "mv '" + at + ".tmp' '" + at + ".pids'\n"
      "exec sleep 300\n";
  const fs::path path = bin / name;
  std::ofstream(path) << script;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Every process below `root`, as /proc shows it now.
std::vector<ProcEntry> descendants(pid_t root) {
  const std::vector<ProcEntry> all = all_processes();
  std::set<pid_t> below = {root};
  std::vector<ProcEntry> out;
  for (bool grew = true; grew;) {
    grew = false;
    for (const ProcEntry& e : all) {
      if (below.contains(e.parent) && !below.contains(e.pid)) {
        below.insert(e.pid);
        out.push_back(e);
        grew = true;
      }
    }
  }
  return out;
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
  // A signal to the board alone, or a command that ends every process of the board's name, as
  // an owner or a script would (the board runs under a name of this test's own, so that the
  // command reaches no other test's board).
  const struct {
    const char* what;
    int signal;
    std::vector<std::string> command;  // {program, arguments...}; the board's name follows
  } endings[] = {
      {"SIGKILL", SIGKILL, {}},
      {"SIGSEGV", SIGSEGV, {}},
      {"SIGTERM", SIGTERM, {}},
      {"killall -9", 0, {"killall", "-9"}},
      {"pkill -KILL -x", 0, {"pkill", "-KILL", "-x"}},
      {"pkill -x", 0, {"pkill", "-x"}},
  };
  // Up to 15 bytes, the kernel's limit on a process's name.
  const std::string board_name = "hvboard" + std::to_string(::getpid() % 100000);

  for (const auto& stage : stages) {
    for (const auto& ending : endings) {
      SCOPED_TRACE(std::string(stage.stage) + ", ended by " + ending.what);
      const testing::TempDir temp;
      const fs::path bin = temp.path() / "bin", records = temp.path() / "records";
      const fs::path data_home = temp.path() / "data", documents = data_home / "halvoro";
      fs::create_directories(bin);
      fs::create_directories(records);
      fs::create_directories(documents);
      fs::create_directories(temp.path() / "program");
      for (const char* name : {"ffmpeg", "yt-dlp"}) write_stub(bin, records, name);
      // The board finds its resources through /proc/self/exe, which names the program itself.
      const fs::path program = temp.path() / "program" / board_name;
      fs::create_symlink(PROGRAM, program);

      auto cfg = config::AppConfig::load_or_default(BUNDLED_CONFIG);
      ASSERT_TRUE(cfg) << cfg.error().message();
      cfg->onboarding_completed = true;
      cfg->weather.enabled = false;  // nothing leaves the machine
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
      BoardProcess board(program,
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
      ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file) || !board.running(); }, BUSY_WAIT))
          << stage.program << " never started\n" << board.log();
      ASSERT_TRUE(board.running()) << board.log();
      const std::vector<pid_t> recorded = read_pids(pid_file);
      ASSERT_EQ(recorded.size(), 6u) << testing::read_file(pid_file);

      // The groups and sessions the stand-in's programs are in, other than the test's own (the
      // board shares those).
      const auto self = read_proc(::getpid());
      ASSERT_TRUE(self);
      std::set<pid_t> groups, sessions;
      // A recorded helper may not have left for its own session or group yet: wait until it has.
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
            return !all_running || (sessions.size() >= 3 && groups.size() >= 5);
          },
          BUSY_WAIT);
      ASSERT_TRUE(all_running) << "a recorded program is not running before the board ends";
      EXPECT_GE(sessions.size(), 3u) << "the stand-in's setsid children were not seen";
      EXPECT_GE(groups.size(), 5u) << "the stand-in's group of its own was not seen";
      // Everything below the board now (its keepers, the stand-in, what that started), each
      // told from a later process of its pid by its start time.
      std::map<pid_t, unsigned long long> below;
      for (const ProcEntry& e : descendants(board.pid())) below[e.pid] = e.start;
      for (const pid_t pid : recorded) {
        EXPECT_TRUE(below.contains(pid)) << pid << " is not below the board";
      }

      const auto ended_at = std::chrono::steady_clock::now();
      if (ending.command.empty()) {
        ASSERT_TRUE(board.stop(ending.signal, EXIT_LIMIT)) << "the board did not end\n" << board.log();
      } else {
        std::vector<std::string> args(ending.command.begin() + 1, ending.command.end());
        args.push_back(board_name);
        const auto ran = process::run_collect(ending.command.front(), args, {BUSY_WAIT});
        ASSERT_TRUE(ran) << ending.command.front() << ": " << ran.error().message();
        EXPECT_TRUE(ran->status.success()) << ran->err;
        ASSERT_TRUE(wait_until([&] { return !board.running(); }, BUSY_WAIT)) << "the board did not end\n" << board.log();
      }

      // The goal is two seconds; the limit leaves room for a busy machine.
      std::vector<ProcEntry> left;
      const bool all_gone = wait_until(
          [&] {
            left.clear();
            for (const ProcEntry& e : all_processes()) {
              const auto it = below.find(e.pid);
              if ((it != below.end() && it->second == e.start) || groups.contains(e.group) ||
                  sessions.contains(e.session))
                left.push_back(e);
            }
            return left.empty();
          },
          BUSY_WAIT);  // proves they go, not how soon: a busy machine reaps them late
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended_at);
      std::string named;
      for (const ProcEntry& e : left) {
        named += " " + std::to_string(e.pid) + " (parent " + std::to_string(e.parent) + ", group " +
                 std::to_string(e.group) + ", session " + std::to_string(e.session) + ")";
      }
      EXPECT_TRUE(all_gone) << "still running after the board ended:" << named;
      std::cout << "[ note ] " << stage.stage << ", ended by " << ending.what << ": " << below.size()
                << " processes below the board, " << (all_gone ? "all gone " : "some left ") << took.count()
                << " ms after it was ended\n";
      for (const ProcEntry& e : left) ::kill(e.pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace halvoro::e2e::child_processes
