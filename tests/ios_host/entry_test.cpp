/*
 * Drives the iOS entry code in three stages: choosing the config path, starting up from it, and
 * handling a failure that escapes. run_ios is given a callback in place of the real app, so the
 * tests can capture the config and path it hands over and decide whether the start succeeds. A
 * broken or missing file still reaches the callback, with default settings, while an error from
 * the callback turns the status into 1. Log text is compared word for word, so rewording a message
 * means changing it here too.
 */
#include "src/ios_host/entry.h"

#include <gtest/gtest.h>

#include "src/base/log.h"
#include "support/temp_dir.h"

using namespace halvoro;
using halvoro::testing::ScopedEnv;
using halvoro::testing::TempDir;

// A valid argument wins whatever HALVORO_CONFIG holds. Without one, the variable counts if it
// names an existing file, and config.toml is the last resort.
TEST(EntryPath, NullInvalidAndValidPathsAgainstTheEnvironment) {
  TempDir tmp;
  const auto existing = tmp.write("config.toml", "");
  // Kept in a named string because the table below stores bare pointers, which must stay valid
  // through the loop.
  const std::string missing = (tmp / "missing.toml").string();
  struct Case {
    const char* env;  // HALVORO_CONFIG; nullptr: unset
    std::string null_or_invalid;
  };
  const Case cases[] = {
      {nullptr, "config.toml"},
      {"", "config.toml"},
      {missing.c_str(), "config.toml"},
      {existing.c_str(), existing.string()},
  };
  for (const auto& c : cases) {
    ScopedEnv env("HALVORO_CONFIG", c.env);
    EXPECT_EQ(ios_host::entry_path(nullptr), c.null_or_invalid) << (c.env ? c.env : "unset");
    // The byte 0xff cannot occur in UTF-8, so this argument is treated like null.
    EXPECT_EQ(ios_host::entry_path("bad\xff.toml"), c.null_or_invalid);
    // The test creates no such file: an explicit path is expected back without having to exist.
    EXPECT_EQ(ios_host::entry_path("/srv/board/config.toml"), "/srv/board/config.toml");
  }
}

TEST(RunIos, WritesTheStartUpLinesAndRunsTheApp) {
  TempDir tmp;
  const auto path = tmp.write("config.toml",
                              "timezone = \"America/New_York\"\n[ui]\nlanguage = \"english\"\n"
                              "[overrides]\nenabled = true\ndir = \"days\"\n");
  // Unset so that the override line reads "unset" even on a machine that sets this variable.
  ScopedEnv backend("SDL_VIDEODRIVER", nullptr);
  log::CaptureSink sink;
  config::AppConfig seen;
  std::string seen_path;
  const int status = ios_host::run_ios(path.string(), [&](config::AppConfig c, std::string p) -> Result<void> {
    seen = std::move(c);
    seen_path = std::move(p);
    return {};
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen_path, path.string());
  EXPECT_EQ(seen.ui.language, config::DisplayLanguage::english);

  std::vector<std::string> messages;
  // Keeps one target, so lines logged by other modules during loading do not upset the exact
  // comparison.
  for (const auto& e : sink.events())
    if (e.target == "halvoro::ios_host") messages.push_back(e.message);
  // The language, time zone and overrides echo the file above; sample_mode and the two content
  // directories are not set there and show their defaults.
  const std::vector<std::string> expected = {
      "iOS bootstrap using config: " + path.string(),
      "iOS bootstrap config exists: yes",
      "iOS GPU backends compiled in: GL",
      "iOS backend environment override: unset",
      "iOS config loaded: sample_mode=false language=English tz=Some(\"America/New_York\") "
      "day_raw_dir=content/day_raw_2026-2029 hayom_yom_dir=content/hayomyom",
      "iOS config override path: overrides enabled=true dir=days",
  };
  EXPECT_EQ(messages, expected);
}

TEST(RunIos, BrokenConfigurationFallsBackAndAFailedStartReturnsOne) {
  TempDir tmp;
  // 95 is past the limit of 90, so validation fails although the file parses.
  const auto path = tmp.write("config.toml", "[location]\nlatitude = 95.0\n");
  log::CaptureSink sink;
  config::AppConfig seen;
  const int status = ios_host::run_ios(path.string(), [&](config::AppConfig c, std::string) -> Result<void> {
    seen = std::move(c);
    return fail("no display");
  });
  EXPECT_EQ(status, 1);
  // The whole config falls back, not just the latitude.
  EXPECT_EQ(seen, config::AppConfig::defaults());
  std::vector<log::Event> errors;
  for (const auto& e : sink.events())
    if (e.level == log::Level::Error) errors.push_back(e);
  // Must stop here on a mismatch, since the next checks index both entries. The config error comes
  // before the start error.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message, "failed to load config from " + path.string() +
                                   ": configuration validation failed:\nLatitude must be between -90 and 90.; using default config");
  EXPECT_EQ(errors[1].message, "failed to start app: no display");
}

TEST(RunIos, MissingFileSaysNoAndUsesDefaults) {
  TempDir tmp;
  const std::string path = (tmp / "none.toml").string();
  log::CaptureSink sink;
  config::AppConfig seen;
  // Makes seen differ from the defaults beforehand, so the comparison below proves that the
  // callback ran and replaced it.
  seen.sample_mode = true;
  EXPECT_EQ(ios_host::run_ios(path, [&](config::AppConfig c, std::string) -> Result<void> {
    seen = std::move(c);
    return {};
  }),
            0);
  EXPECT_EQ(seen, config::AppConfig::defaults());
  // The second event, after the line naming the config path; at() throws if there are fewer.
  EXPECT_EQ(sink.events().at(1).message, "iOS bootstrap config exists: no");
}

namespace {
// An exception leaving a noexcept function calls std::terminate, which brings control to the
// installed hook.
void throw_through_noexcept() noexcept { ios_host::panic("boom"); }
// The throw is the point: it must reach the terminate handler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
void throw_plain_through_noexcept() noexcept { throw 42; }
#pragma GCC diagnostic pop
}  // namespace

TEST(PanicHookDeathTest, EscapingFailureIsLoggedWithItsLocationThenAborts) {
  // In this style the child process starts the test binary afresh instead of carrying on from a
  // bare fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so the variable, logger and hook set there do not touch the
  // other tests. NO_COLOR keeps colour codes out of the text the pattern matches.
  EXPECT_DEATH(
      {
        ::setenv("NO_COLOR", "1", 1);
        ios_host::init_logging_once();
        ios_host::install_panic_hook();
        throw_through_noexcept();
      },
      "ERROR halvoro::ios_host: panic in the core runtime: boom at .*entry_test\\.cpp:[0-9]+:[0-9]+");
  // The thrown int carries neither text nor a location, so a fixed wording is expected in place of
  // both.
  EXPECT_DEATH(
      {
        ::setenv("NO_COLOR", "1", 1);
        ios_host::init_logging_once();
        ios_host::install_panic_hook();
        throw_plain_through_noexcept();
      },
      "panic in the core runtime: panic \\(non-string payload\\)");
}
