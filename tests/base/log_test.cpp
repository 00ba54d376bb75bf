#include "src/base/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <functional>
#include <string>
#include <vector>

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

namespace {

// What `body` writes through the process's subscriber, installed in a child whose standard error
// is a pipe (the subscriber is installed once per process).
std::string child_log(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("HALVORO_LOG");
    install_subscriber();
    body();
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether any `n` bytes of `secret` in a row appear in `text`.
bool shows_part_of(const std::string& text, const std::string& secret, std::size_t n = 8) {
  for (std::size_t i = 0; i + n <= secret.size(); ++i)
    if (text.find(secret.substr(i, n)) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(LogLine, EveryLineIsBoundedWhateverTheEventCarries) {
  const std::string huge(1 << 20, 'm');
  const std::string controls(1 << 20, '\x01');  // each written as four bytes
  std::vector<Field> many;
  for (int i = 0; i < 100; ++i) many.push_back({std::string("f").append(std::to_string(i)), "v"});
  const std::string out = child_log([&] {
    warn(target::APP, huge, {{"field", huge}});
    warn(target::APP, controls, {{"detail", std::string(3000, 'd') + "\xe2\x80\xa8"}});
    warn(target::APP, "many fields", many);
  });
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 3u) << out.substr(0, 400);
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), MAX_LOG_LINE_BYTES);
    EXPECT_TRUE(halvoro::unicode::is_valid_utf8(line));
  }
  // A 1 MB message and a 1 MB field: one line of about two kilobytes that says what was cut.
  EXPECT_LT(lines[0].size(), 2 * MAX_LOG_TEXT_BYTES + 200) << lines[0].size();
  EXPECT_NE(lines[0].find(std::string(MAX_LOG_TEXT_BYTES, 'm') + "\xe2\x80\xa6 (1048576 bytes) field=" +
                          std::string(MAX_LOG_TEXT_BYTES, 'm') + "\xe2\x80\xa6 (1048576 bytes)"),
            std::string::npos);
  // Escapes count towards the bound and are never split.
  EXPECT_LT(lines[1].size(), 2 * MAX_LOG_TEXT_BYTES + 200) << lines[1].size();
  EXPECT_NE(lines[1].find("\\x01\xe2\x80\xa6 (1048576 bytes)"), std::string::npos);
  EXPECT_NE(lines[2].find(" f15=v (84 more fields)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[2].find("f16="), std::string::npos);
}

TEST(LogLine, RegisteredCredentialsAreWrittenAsAsterisksWherePresent) {
  const std::string old_token = "Qx7old4TOKENv9Lm2Pz8Rk5Tn1Wb6Yc3Hd0Fg7Je";
  const std::string token = "Zq7SECRETk2mW9xQ4vB8nT1pL6rY3hJ5dF0gC7aE";
  const std::string out = child_log([&] {
    register_secret(old_token);
    register_secret(token);
    register_secret("short");  // not taken: it would blot out ordinary words
    // In a server's host (curl may show it in another case), path and number, in a field, and
    // straddling the point where a long message is cut.
    warn(target::APP, "remote sync failed: https://" + halvoro::unicode::to_ascii_lower(token) + ".example/: TLS failure",
         {{"url", "https://h.example/" + token + "/x"}});
    warn(target::APP, "number overflow parsing '" + old_token + "'");
    warn(target::APP, std::string(MAX_LOG_TEXT_BYTES - 20, 'a') + token + std::string(5000, 'b'));
    warn(target::APP, "a short word stays");
  });
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  for (const auto& line : lines) {
    EXPECT_FALSE(shows_part_of(line, token)) << line;
    EXPECT_FALSE(shows_part_of(line, halvoro::unicode::to_ascii_lower(token))) << line;
    EXPECT_FALSE(shows_part_of(line, old_token)) << line;
  }
  EXPECT_NE(lines[0].find("https://" + std::string(token.size(), '*') + ".example/: TLS failure url=https://h.example/" +
                          std::string(token.size(), '*') + "/x"),
            std::string::npos)
      << lines[0];
  EXPECT_TRUE(lines[3].ends_with("a short word stays")) << lines[3];
}

// A credential that came back changed on its way (a host lower-cases it and splits it into labels,
// a query percent-encodes it, a service swaps '_' and '-' or drops a byte) is still hidden: every
// run of 8 or more of its characters becomes one asterisk per byte, and nothing around it changes.
TEST(LogLine, ACredentialIsHiddenInEveryFormAndInPart) {
  const std::string token = "Zq7SECRET_k2mW9-xQ4vB8nT1pL6rY3hJ5dF0gC7aE";
  const auto percent = [](std::string_view s, bool lower_hex) {
    std::string out;
    for (unsigned char c : s) {
      char hex[4];
      std::snprintf(hex, sizeof hex, lower_hex ? "%%%02x" : "%%%02X", c);
      out += hex;
    }
    return out;
  };
  std::string swapped = token;
  for (char& c : swapped) c = c == '_' ? '-' : c == '-' ? '_' : c;
  const std::string lower = halvoro::unicode::to_ascii_lower(token);
  struct Case {
    const char* what;
    std::string shown;
  };
  const Case cases[] = {
      {"whole", token},
      {"first byte percent-encoded", percent(token.substr(0, 1), false) + token.substr(1)},
      {"every byte percent-encoded, lower-case hex", percent(token, true)},
      {"lower case", lower},
      {"upper case", halvoro::unicode::to_ascii_upper(token)},
      {"one byte short at the end", token.substr(0, token.size() - 1)},
      {"one byte short at the start", token.substr(1)},
      {"split by a dot", token.substr(0, 20) + "." + token.substr(20)},
      {"a host: lower case, split by dots", lower.substr(0, 12) + "." + lower.substr(12, 12) + "." + lower.substr(24)},
      {"'_' and '-' swapped", swapped},
      {"all at once", percent(lower.substr(0, 3), true) + "." + swapped.substr(3, 30)},
      {"eight of its characters", token.substr(17, 8)},
  };
  const std::string out = child_log([&] {
    register_secret(token);
    for (const auto& c : cases) warn(target::APP, "remote sync failed: https://" + c.shown + ".invalid/x: TLS failure");
    // Seven in a row are ordinary text.
    warn(target::APP, "kept " + token.substr(17, 7) + " kept");
  });
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(lines[i].ends_with("remote sync failed: https://" + std::string(cases[i].shown.size(), '*') +
                                   ".invalid/x: TLS failure"))
        << cases[i].what << ": " << lines[i];
    EXPECT_FALSE(shows_part_of(halvoro::unicode::to_ascii_lower(lines[i]), lower)) << cases[i].what;
  }
  EXPECT_TRUE(lines.back().ends_with("kept " + token.substr(17, 7) + " kept")) << lines.back();
}
