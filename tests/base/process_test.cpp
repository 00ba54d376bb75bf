#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

#include "src/base/process.h"

namespace halvoro::process {
namespace {

using namespace std::chrono_literals;

// Whether `pid` still names a process (a zombie counts: it has not been reaped).
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

std::vector<std::string> sh(std::string script) { return {"-c", std::move(script)}; }

// Whether `pid` runs (a zombie does not: nobody may be left to reap it in a container).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  if (!(stat >> skip >> skip >> state)) return false;
  return state != "Z";
}

// Whether `pid` stops running within thirty seconds.
bool ends(pid_t pid) {
  for (int i = 0; i < 3000; ++i) {
    if (!running(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The first line the child writes, as a pid.
pid_t read_pid(Fd& out) {
  std::string line;
  std::byte b[1];
  while (line.empty() || line.back() != '\n') {
    auto n = out.read_some(b);
    if (!n || *n == 0) return 0;
    line += static_cast<char>(b[0]);
  }
  return std::stoi(line);
}

TEST(Process, MissingProgramGivesTheSystemText) {
  auto child = spawn("halvoro-no-such-program", {});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message(), "No such file or directory");
}

TEST(Process, ExitStatusInWords) {
  struct Case {
    std::string script;
    std::string words;
    bool success;
  };
  for (const Case& c : {Case{"exit 0", "0", true}, Case{"exit 3", "3", false},
                        Case{"kill -9 $$", "signal 9 (Killed)", false},
                        Case{"kill -TERM $$", "signal 15 (Terminated)", false},
                        Case{"kill -SEGV $$", "signal 11 (Segmentation fault)", false}}) {
    auto ran = run_status("sh", sh(c.script), 10s);
    ASSERT_TRUE(ran) << c.script;
    EXPECT_FALSE(ran->timed_out) << c.script;
    EXPECT_EQ(ran->status.describe(), c.words) << c.script;
    EXPECT_EQ(ran->status.success(), c.success) << c.script;
  }
}

TEST(Process, CollectsBothStreamsWithoutStallingOnAFullPipe) {
  // Far more than a pipe holds on each stream, written alternately: reading one stream only
  // would leave the child blocked on the other.
  const auto out = run_collect(
      "sh", sh("i=0; while [ $i -lt 2000 ]; do "
               "echo 'out out out out out out out out out out out out out out out out out out out'; "
               "echo 'err err err err err err err err err err err err err err err err err err err' >&2; "
               "i=$((i+1)); done; exit 2"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->status.code, 2);
  EXPECT_EQ(out->out.size(), 2000u * 76);
  EXPECT_EQ(out->err.size(), 2000u * 76);
}

TEST(Process, CollectedOutputIsCapped) {
  const auto out = run_collect("sh", sh("head -c 100000 /dev/zero"), {10s, 1000});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->status.success());
  EXPECT_EQ(out->out.size(), 1000u);
}

TEST(Process, TimeLimitKillsTheChild) {
  // The child prints at once and then waits to be killed: the limit is long enough for any
  // machine to start a shell, and still far short of the child's own end.
  const auto started = std::chrono::steady_clock::now();
  const auto out = run_collect("sh", sh("echo partial; exec sleep 300"), {5s});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->status.signal, SIGKILL);
  EXPECT_EQ(out->out, "partial\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 120s) << "waited for the child's own end";

  // A run that is only waited for says so too, rather than failing like a missing program.
  const auto ran = run_status("sleep", std::vector<std::string>{"300"}, 1s);
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_TRUE(ran->timed_out);
  EXPECT_EQ(ran->status.signal, SIGKILL);
  const auto missing = run_status("no-such-program-here", {}, 1s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory");
  EXPECT_EQ(find_program("no-such-program-here"), std::unexpected(ENOENT));
  EXPECT_EQ(find_program("/bin/sh"), "/bin/sh");
}

TEST(Process, PipesTryWaitAndKill) {
  auto child = spawn("sh", sh("echo hello; exec sleep 30"), {Stdio::null, Stdio::pipe, Stdio::null});
  ASSERT_TRUE(child);
  Fd out = child->take_stdout();
  std::byte buf[16];
  auto n = out.read_some(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), *n), "hello\n");
  auto status = child->try_wait();
  ASSERT_TRUE(status);
  EXPECT_FALSE(*status);
  ASSERT_TRUE(child->kill());
  auto ended = child->wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->signal, SIGKILL);
  EXPECT_FALSE(process_exists(child->pid()));
  EXPECT_FALSE(child->kill());  // already reaped
}

TEST(Process, NoZombieLeftByDestructionOrDetach) {
  pid_t dropped = 0;
  {
    auto child = spawn("sleep", std::vector<std::string>{"30"});
    ASSERT_TRUE(child);
    dropped = child->pid();
  }
  EXPECT_FALSE(process_exists(dropped));

  auto child = spawn("sh", sh("exit 0"));
  ASSERT_TRUE(child);
  const pid_t detached = child->pid();
  child->detach();
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = !process_exists(detached);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the detached child was not reaped";
}

// A wrapper's script that starts programs of its own and prints their pids, one a line: one in
// its own process group, one that moves to a session of its own, and one whose parent exits at
// once, leaving it to whoever inherits orphans.
constexpr const char* WRAPPER_CHILDREN =
    "sleep 300 & echo $!; setsid sleep 300 & echo $!; (setsid sleep 300 & echo $!); ";
constexpr int WRAPPER_CHILD_COUNT = 3;

TEST(Process, AChildTakesEverythingBelowItAlong) {
  // A wrapper that is stopped, that ends by itself, or that runs past its time limit.
  const struct {
    const char* what;
    const char* then;
    bool stop;
  } cases[] = {{"stopped", "exec sleep 300", true}, {"ended by itself", "exit 0", false}};
  for (const auto& c : cases) {
    auto child = spawn("sh", sh(std::string(WRAPPER_CHILDREN) + c.then), {Stdio::null, Stdio::pipe, Stdio::null});
    ASSERT_TRUE(child) << c.what;
    EXPECT_EQ(::getpgid(child->pid()), child->pid()) << "a group of its own";
    // Named apart from the board, so that a kill of the board by its name or a pattern of it
    // (killall halvoro, pkill halvoro) leaves the keeper to end what it keeps.
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(child->pid()) + "/comm"), name);
    EXPECT_EQ(name, KEEPER_NAME) << c.what;
    EXPECT_EQ(name.find("halvoro"), std::string::npos) << c.what;
    Fd out = child->take_stdout();
    std::vector<pid_t> below;
    for (int i = 0; i < WRAPPER_CHILD_COUNT; ++i) {
      below.push_back(read_pid(out));
      ASSERT_GT(below.back(), 0) << c.what;
    }
    if (c.stop) {
      ASSERT_TRUE(child->kill());
    }
    const auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->describe(), c.stop ? "signal 9 (Killed)" : "0") << c.what;
    for (const pid_t pid : below) EXPECT_TRUE(ends(pid)) << c.what << ": " << pid << " outlived the wrapper";
  }

  const auto timed = run_collect("sh", sh(std::string(WRAPPER_CHILDREN) + "exec sleep 300"), {5s});
  ASSERT_TRUE(timed);
  EXPECT_TRUE(timed->timed_out);
  std::vector<pid_t> below;
  for (std::string_view rest = timed->out; !rest.empty();) {
    const auto line = rest.substr(0, rest.find('\n'));
    below.push_back(std::stoi(std::string(line)));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  ASSERT_EQ(below.size(), std::size_t{WRAPPER_CHILD_COUNT}) << timed->out;
  for (const pid_t pid : below) EXPECT_TRUE(ends(pid)) << "timed out: " << pid << " outlived the wrapper";
}

TEST(Process, AChildHoldsOpenNoDescriptorOfTheBoard) {
  // A pipe of the board's own, opened before a long-running child starts: once the board closes
  // its write end, the read end must see the end, which it would not if the child's keeper still
  // held a copy.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  Fd read_end(fds[0]), write_end(fds[1]);
  auto child = spawn("sleep", std::vector<std::string>{"300"});
  ASSERT_TRUE(child);
  write_end.reset();
  pollfd p{read_end.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 30'000), 1) << "the write end is still open somewhere";
  std::byte b[1];
  const auto got = read_end.read_some(b);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
}

TEST(ProcessDeathTest, NothingBelowTheBoardOutlivesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a new process: it finds the folder through the
  // environment.
  const halvoro::testing::DeathTestDir dir;
  // The "board" starts a wrapper from a thread that ends at once, then ends: killed outright,
  // crashed, or at the end of its main.
  const struct {
    const char* what;
    void (*end)();
  } cases[] = {
      {"SIGKILL", [] { ::kill(::getpid(), SIGKILL); }},
      {"SIGSEGV", [] { ::kill(::getpid(), SIGSEGV); }},
      {"exit", [] { std::exit(0); }},
  };
  for (const auto& c : cases) {
    const std::string pid_file = dir.path() + "/" + c.what;
    EXPECT_EXIT(
        {
          std::thread([&] {
            auto child = spawn("sh", sh(std::string("{ echo $$; ") + WRAPPER_CHILDREN + "} > '" + pid_file +
                                        ".tmp'; mv '" + pid_file + ".tmp' '" + pid_file + "'; exec sleep 300"));
            if (child) child->detach();
          }).join();
          while (::access(pid_file.c_str(), F_OK) != 0) std::this_thread::sleep_for(5ms);
          c.end();
        },
        [](int) { return true; }, "");
    std::vector<pid_t> pids;
    std::istringstream lines(halvoro::testing::read_file(pid_file));
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    ASSERT_EQ(pids.size(), std::size_t{WRAPPER_CHILD_COUNT + 1}) << c.what;
    for (const pid_t pid : pids) EXPECT_TRUE(ends(pid)) << c.what << ": " << pid << " outlived the board";
  }
}

}  // namespace
}  // namespace halvoro::process
