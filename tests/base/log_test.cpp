#include "src/base/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "src/base/unicode.h"

#include "support/temp_dir.h"

using namespace halvoro::log;
using halvoro::testing::ScopedEnv;

TEST(LogFilter, DefaultIsInfoWithWindowingErrorsOnly) {
  const auto f = Filter::default_filter();
  EXPECT_TRUE(f.enabled("halvoro::config", Level::Info));
  EXPECT_FALSE(f.enabled("halvoro::config", Level::Debug));
  EXPECT_FALSE(f.enabled(target::SHELL, Level::Warn));
  EXPECT_TRUE(f.enabled(target::SHELL, Level::Error));
}

TEST(LogFilter, DirectivesMatchByLongestPrefix) {
  auto f = Filter::parse("warn,halvoro=debug,halvoro::data=error,halvoro::ui=off");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->enabled("other", Level::Info));
  EXPECT_TRUE(f->enabled("other", Level::Warn));
  EXPECT_TRUE(f->enabled("halvoro::app", Level::Debug));
  EXPECT_FALSE(f->enabled("halvoro::data", Level::Warn));
  EXPECT_TRUE(f->enabled("halvoro::data", Level::Error));
  EXPECT_FALSE(f->enabled("halvoro::ui", Level::Error));
}

TEST(LogFilter, BadDirectiveFallsBackToDefault) {
  for (const char* bad : {"halvoro=loud", "=info", "a b=info", ""}) {
    EXPECT_FALSE(Filter::parse(bad)) << bad;
    ScopedEnv env("HALVORO_LOG", bad);
    const auto f = Filter::from_env();
    EXPECT_TRUE(f.enabled("halvoro::app", Level::Info)) << bad;
    EXPECT_FALSE(f.enabled(target::SHELL, Level::Info)) << bad;
  }
}

TEST(LogLine, FormatWithFieldsAndColour) {
  const Event e{Level::Warn, "halvoro::config", "disabling weather", {{"path", "/x/config.toml"}, {"n", "3"}}};
  const auto t = std::chrono::system_clock::time_point(std::chrono::microseconds(1781574613123456LL));
  EXPECT_EQ(format_line(e, t, false), "2026-06-16T01:50:13.123456Z  WARN halvoro::config: disabling weather path=/x/config.toml n=3");
  const std::string coloured = format_line(e, t, true);
  EXPECT_NE(coloured.find("\x1b[33m WARN\x1b[0m"), std::string::npos);
}

TEST(LogLine, NoColorEmptyMeansColour) {
  {
    ScopedEnv env("NO_COLOR", "");
    EXPECT_TRUE(colour_from_env());
  }
  {
    ScopedEnv env("NO_COLOR", "1");
    EXPECT_FALSE(colour_from_env());
  }
  {
    ScopedEnv env("NO_COLOR", nullptr);
    EXPECT_TRUE(colour_from_env());
  }
}

TEST(LogCapture, RecordsExactEvents) {
  CaptureSink sink;
  info(target::DATA, "weather refreshed", {{"periods", "4"}});
  error(target::CONFIG, "bad");
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{Level::Info, "halvoro::data", "weather refreshed", {{"periods", "4"}}}));
  EXPECT_EQ(events[1].level, Level::Error);
}

TEST(LogLine, ControlCharactersAreEscapedAndBadBytesReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, = and \\ stay", "plain text, = and \\ stay"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\nERROR halvoro::app: FORGED LINE", "a\\nERROR halvoro::app: FORGED LINE"},
      {"cr\rtab\tbell\x07" "del\x7f", "cr\\rtab\\tbell\\x07del\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xc2\x9b" "2J c1", "\\u{9b}2J c1"},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u{2028}para\\u{2029}"},
      {"bad \xff byte \xe2\x82", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"kept \xEF\xBF\xBD \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xA6", "kept \xEF\xBF\xBD \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xA6"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_for_line(in), out) << in;

  // Target, message and both parts of each field; the colour codes are the line's own.
  const Event e{Level::Error, "halvoro::app\n", "m\x1b]0;t\x07", {{"k\r", "v\n\xff"}}};
  const auto t = std::chrono::system_clock::time_point{};
  EXPECT_EQ(format_line(e, t, false),
            "1970-01-01T00:00:00.000000Z ERROR halvoro::app\\n: m\\x1b]0;t\\x07 k\\r=v\\n\xEF\xBF\xBD");
  EXPECT_EQ(format_line(e, t, true).find('\n'), std::string::npos);
}

TEST(LogLine, AMessageThatTriesToForgeALineIsWrittenAsOne) {
  // The subscriber is the process's one: installed in a child whose standard error is a pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("HALVORO_LOG");
    install_subscriber();
    warn(target::APP, "reply: \x1b[2J\rERROR halvoro::app: FORGED LINE\n\xff done", {{"detail", "a\nb"}});
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  ASSERT_FALSE(out.empty());
  ASSERT_EQ(out.back(), '\n');
  const std::string line = out.substr(0, out.size() - 1);
  EXPECT_EQ(line.find('\n'), std::string::npos) << out;
  EXPECT_EQ(line.find('\r'), std::string::npos) << out;
  EXPECT_EQ(line.find('\x1b'), std::string::npos) << out;
  EXPECT_TRUE(halvoro::unicode::is_valid_utf8(line)) << out;
  EXPECT_TRUE(line.ends_with(
      "  WARN halvoro::app: reply: \\x1b[2J\\rERROR halvoro::app: FORGED LINE\\n\xEF\xBF\xBD done detail=a\\nb"))
      << out;
}

// Detached workers may still log while the process exits: the subscriber outlives the static
// objects, so no worker writes through a freed one (AddressSanitizer ends such a process with an
// error; a data race shows under ThreadSanitizer). Each round is a process that exits while four
// threads log without pause.
TEST(LogSubscriberDeathTest, WorkersLogSafelyWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int failed = 0;
        for (int round = 0; round < 10; ++round) {
          const pid_t pid = ::fork();
          if (pid == 0) {
            ::alarm(30);  // a worker stuck on a freed lock ends the round as a failure, not a hang
            ::dup2(::open("/dev/null", O_WRONLY), 2);  // the lines themselves do not matter
            install_subscriber();
            for (int i = 0; i < 4; ++i)
              std::thread([] {
                for (;;) warn("halvoro::app", "failed decoding embedded image background: invalid embedded image");
              }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(0);
          }
          int status = 0;
          if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        std::_Exit(failed);
      },
      ::testing::ExitedWithCode(0), "");
}
