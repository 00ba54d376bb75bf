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

}  // namespace
}  // namespace halvoro::data
