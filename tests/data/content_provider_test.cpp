// The day content as the live provider shows it: files found next to the configuration, the
// override's own ticker and status texts, the coverage notice at the head of the ticker.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace halvoro::data
