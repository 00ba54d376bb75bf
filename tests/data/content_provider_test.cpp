// The day content as the live provider shows it: files found next to the configuration, the
// override's own ticker and status texts, the coverage notice at the head of the ticker.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "src/base/log.h"

#include "src/data/config_provider.h"
#include "support/temp_dir.h"

namespace halvoro::data {
namespace {

using namespace std::chrono;

Moment noon_utc(year_month_day day) { return Moment{sys_days{day} + hours{12}}; }

TEST(ProviderContent, FilesNextToTheConfigurationAndTheCoverageNotice) {
  testing::ScopedEnv resource("HALVORO_RESOURCE_DIR", nullptr);
  testing::ScopedEnv config_env("HALVORO_CONFIG_DIR", nullptr);
  testing::TempDir dir;
  dir.write("content/days/2026-03-02.toml",
            "ticker_text = \"\"\ntehillim_he = \"קיט\"\nbottom_status_he = \"ברוכים הבאים • משיב הרוח\"\n");
  dir.write("content/hayomyom/2026-03-02.toml",
            "hayom_yom_he = \"יום שני\\nשיעורים: חומש\\nתהלים: א\\nטקסט היום.\"\nhayom_yom_en = \"Text.2\"\n");
  dir.write("content/day_raw_2026-2029/2026-03-02.html",
            "<div id=\"jewish_history\"><div id=\"JewishHistoryBody1\" class=\"details\">Event</div></div>"
            "<div class=\"break_floats\">");

  config::AppConfig config = config::AppConfig::defaults();
  config.timezone = "Etc/UTC";
  config.datasets.day_raw_enabled = true;
  config.content.hayom_yom_en = "configured";
  ConfigProvider provider(config, dir / "config.toml");

  DisplayData d = provider.get(noon_utc(year{2026} / 3 / 2), "Welcome");
  EXPECT_EQ(d.ticker_line, "");  // the override's empty ticker hides the configured one
  EXPECT_EQ(d.tehillim, "קיט");
  EXPECT_EQ(d.hayom_yom_he, "טקסט היום.");
  EXPECT_EQ(d.hayom_yom_en, "Text.");
  EXPECT_EQ(d.jewish_history_page, "Event<br><br>");
  EXPECT_NE(d.bottom_status.find("ברוכים הבאים"), std::string::npos) << d.bottom_status;

  // The next date has no files: configured texts, the table's Tehillim, the configured ticker.
  d = provider.get(noon_utc(year{2026} / 3 / 3), "Welcome");
  EXPECT_EQ(d.ticker_line, "Welcome");
  EXPECT_EQ(d.hayom_yom_en, "configured");
  EXPECT_EQ(d.jewish_history_page, "");
  EXPECT_EQ(d.tehillim, "72-76");  // 14 Adar

  d = provider.get(noon_utc(year{2026} / 2 / 11), "Welcome");
  EXPECT_EQ(d.ticker_line, "Offline daily content starts on 2026-02-12 | Welcome");
}

// A large override is cleaned once per date and file change, not on every call; the weather's
// ticker text still reaches every record.
TEST(ProviderContent, CleanedContentIsKeptUntilTheFileOrTheDateChanges) {
  testing::ScopedEnv resource("HALVORO_RESOURCE_DIR", nullptr);
  testing::ScopedEnv config_env("HALVORO_CONFIG_DIR", nullptr);
  testing::TempDir dir;
  const std::string big(200000, 'x');
  const auto file = dir.write("content/days/2026-03-02.toml", "daily_thought_he = \"first " + big + "\"\n");
  config::AppConfig config = config::AppConfig::defaults();
  config.timezone = "Etc/UTC";
  ConfigProvider provider(config, dir / "config.toml");

  const Moment noon = noon_utc(year{2026} / 3 / 2);
  for (int i = 0; i < 20; ++i) {
    const DisplayData d = provider.get(noon + seconds(i), "weather " + std::to_string(i));
    EXPECT_TRUE(d.daily_thought.starts_with("first ")) << i;
    EXPECT_EQ(d.ticker_line, "weather " + std::to_string(i));
  }
  EXPECT_EQ(provider.content().merges_computed(), 1u);

  dir.write("content/days/2026-03-02.toml", "daily_thought_he = \"second\"\nticker_text = \"own\"\n");
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + hours(1));
  DisplayData d = provider.get(noon + seconds(30), "weather");
  EXPECT_EQ(d.daily_thought, "second");
  EXPECT_EQ(d.ticker_line, "own");
  EXPECT_EQ(provider.content().merges_computed(), 2u);

  d = provider.get(noon_utc(year{2026} / 3 / 3), "weather");  // next date: no file
  EXPECT_EQ(d.daily_thought, config.content.daily_thought_he);
  EXPECT_EQ(d.ticker_line, "weather");
  EXPECT_EQ(provider.content().merges_computed(), 3u);
}

// A day-override file too large to read inside a call is read, parsed and cleaned by a worker: the
// board keeps what it shows (the same date's older record, or nothing on a new date) until the
// result arrives, and the main thread never cleans it.
TEST(ProviderContent, LargeOverrideIsReadAndCleanedInTheBackground) {
  testing::ScopedEnv resource("HALVORO_RESOURCE_DIR", nullptr);
  testing::ScopedEnv config_env("HALVORO_CONFIG_DIR", nullptr);
  testing::TempDir dir;
  const std::string big(MAX_INLINE_CONTENT_BYTES + 1000, 'x');
  const auto file = dir.write("content/days/2026-03-02.toml", "daily_thought_he = \"first " + big + "\"\n");
  config::AppConfig config = config::AppConfig::defaults();
  config.timezone = "Etc/UTC";
  ConfigProvider provider(config, dir / "config.toml");
  log::CaptureSink logs;

  Moment now = noon_utc(year{2026} / 3 / 2);
  // Calls a second apart until the shown text starts with `prefix` (or a generous bound).
  auto until_shown = [&](std::string_view prefix) {
    DisplayData d;
    for (int i = 0; i < 12000; ++i) {  // a minute on a busy machine, within the day
      now += seconds(1);
      d = provider.get(now, "weather");
      if (d.daily_thought.starts_with(prefix)) break;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return d;
  };

  DisplayData d = provider.get(now, "weather");
  EXPECT_EQ(d.daily_thought, config.content.daily_thought_he);
  EXPECT_TRUE(provider.content().reading_in_background());
  const auto merges = provider.content().merges_computed();
  d = until_shown("first ");
  EXPECT_EQ(d.daily_thought.size(), 6 + big.size());
  EXPECT_EQ(d.ticker_line, "weather");
  EXPECT_EQ(provider.content().merges_computed(), merges);  // cleaned by the worker
  EXPECT_FALSE(provider.content().reading_in_background());

  // An edit: the older text stays until the new one is ready.
  dir.write("content/days/2026-03-02.toml", "daily_thought_he = \"second " + big + "\"\nticker_text = \"own\"\n");
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + hours(1));
  now += seconds(5);
  d = provider.get(now, "weather");
  if (provider.content().reading_in_background()) {
    EXPECT_TRUE(d.daily_thought.starts_with("first ")) << d.daily_thought.substr(0, 10);
  }
  d = until_shown("second ");
  EXPECT_TRUE(d.daily_thought.starts_with("second "));
  EXPECT_EQ(d.ticker_line, "own");

  // A malformed large file: reported once, and the date shows the configured text.
  dir.write("content/days/2026-03-03.toml", "daily_thought_he = \"" + big + "\n");
  now = noon_utc(year{2026} / 3 / 3);
  d = provider.get(now, "weather");
  EXPECT_EQ(d.daily_thought, config.content.daily_thought_he);
  for (int i = 0; i < 12000 && provider.content().reading_in_background(); ++i) {
    std::this_thread::sleep_for(milliseconds(5));
    d = provider.get(now += seconds(1), "weather");
  }
  for (int i = 0; i < 12; ++i) d = provider.get(now += seconds(1), "weather");
  EXPECT_EQ(d.daily_thought, config.content.daily_thought_he);
  EXPECT_EQ(std::count_if(logs.events().begin(), logs.events().end(),
                          [](const log::Event& e) { return e.message.starts_with("failed parsing daily override "); }),
            1);
}

}  // namespace
}  // namespace halvoro::data
