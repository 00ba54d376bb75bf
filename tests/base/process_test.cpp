#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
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

// Whether `pid` stops running within five seconds.
bool ends(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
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
                        Case{"kill -9 $$", "signal 9 (Killed)", false}}) {
    auto status = run_status("sh", sh(c.script), 10s);
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->describe(), c.words) << c.script;
    EXPECT_EQ(status->success(), c.success) << c.script;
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
  const auto started = std::chrono::steady_clock::now();
  const auto out = run_collect("sh", sh("echo partial; exec sleep 30"), {200ms});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->status.signal, SIGKILL);
  EXPECT_EQ(out->out, "partial\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  const auto status = run_status("sleep", std::vector<std::string>{"30"}, 1s);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "timed out after 1 s");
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
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !process_exists(detached);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the detached child was not reaped";
}

TEST(Process, AChildTakesItsWholeGroupAlong) {
  // A wrapper that starts a program of its own, then is stopped or ends by itself.
  const struct {
    const char* what;
    const char* then;
    bool stop;
  } cases[] = {{"stopped", "exec sleep 30", true}, {"ended by itself", "exit 0", false}};
  for (const auto& c : cases) {
    auto child = spawn("sh", sh(std::string("sleep 30 & echo $!; ") + c.then), {Stdio::null, Stdio::pipe, Stdio::null});
    ASSERT_TRUE(child) << c.what;
    EXPECT_EQ(::getpgid(child->pid()), child->pid()) << "a group of its own";
    Fd out = child->take_stdout();
    const pid_t grandchild = read_pid(out);
    ASSERT_GT(grandchild, 0) << c.what;
    if (c.stop) {
      ASSERT_TRUE(child->kill());
    }
    ASSERT_TRUE(child->wait());
    EXPECT_TRUE(ends(grandchild)) << c.what << ": the wrapper's child outlived it";
  }
}

TEST(ProcessDeathTest, ChildrenDieWithTheBoardEvenOnSigkill) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a new process: it finds the folder through the
  // environment.
  const halvoro::testing::DeathTestDir dir;
  const std::string pid_file = dir.path() + "/pid";
  // The "board": starts a hanging child from a thread that ends at once, then is killed outright.
  EXPECT_EXIT(
      {
        std::thread([&] {
          auto child = spawn("sh", sh("echo $$ > '" + pid_file + ".tmp'; mv '" + pid_file + ".tmp' '" + pid_file +
                                      "'; exec sleep 60"));
          if (child) child->detach();
        }).join();
        while (::access(pid_file.c_str(), F_OK) != 0) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);  // the thread that forked has long gone
        ::kill(::getpid(), SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const pid_t pid = std::stoi(halvoro::testing::read_file(pid_file));
  EXPECT_TRUE(ends(pid)) << "the child outlived the board";
}

}  // namespace
}  // namespace halvoro::process
