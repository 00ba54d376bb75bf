#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "src/base/process.h"

namespace halvoro::process {
namespace {

using namespace std::chrono_literals;

// Whether `pid` still names a process (a zombie counts: it has not been reaped).
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

std::vector<std::string> sh(std::string script) { return {"-c", std::move(script)}; }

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

}  // namespace
}  // namespace halvoro::process
