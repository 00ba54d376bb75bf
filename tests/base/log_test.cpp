#include "src/base/log.h"

#include <gtest/gtest.h>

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
