/*
 * Checks the rows and texts of the system status view, which are computed from configuration,
 * display data and weather state without drawing anything. A fixture holds healthy inputs; each
 * test spoils or changes some of them and asks for the rows again, either the full ordered list or
 * one row by its label. Every row carries a label, an ok flag and a detail text, and the tests pin
 * all three because the flag can stay true while the text changes, as with loading weather. The
 * last test covers the helper texts and the strict date parser.
 */
#include "src/app/board/system_status.h"

#include <gtest/gtest.h>

using namespace halvoro;
using namespace std::chrono;
using app::StatusRow;

namespace {

// Inputs for which all rows are ok. The tests alter the public fields directly, and there is no
// cache to refresh.
struct Fixture {
  config::AppConfig config = config::AppConfig::defaults();
  data::DisplayData display;
  data::WeatherState weather{data::WeatherStatus::ok};
  Fixture() {
    config.weather.enabled = true;
    display.civil_date_text = "December 16, 2026";
    display.zmanim = {{"6:10", "a", {}}, {"7:00", "b", {}}};
    display.shiurei_limud = "Chumash";
    display.hayom_yom_he = "text";
    display.services = {{"6:30", "s", {}}};
  }
  // Builds the rows anew on each call, so a change to a field shows in the next one. The date at
  // the end is the device's, used when the displayed date cannot be read.
  std::vector<StatusRow> rows() const {
    return app::system_status_rows({config, display, weather, 0, std::nullopt, sys_days(2026y / December / 16)});
  }
  StatusRow row(std::string_view label) const {
    for (auto& r : rows())
      if (r.label == label) return r;
    // An unknown label gives a default row, which differs from the expected ones, so a renamed
    // label fails the comparison.
    return {};
  }
};

}  // namespace

TEST(SystemStatus, AllHealthy) {
  Fixture f;
  f.config.services.rules = {config::ServiceRule{}, config::ServiceRule{}};
  // Only enabled rules are counted: two rules with one switched off give "1 automatic rule(s)",
  // while the displayed count comes from display.services.
  f.config.services.rules[1].enabled = false;
  ASSERT_TRUE(f.config.validation_errors().empty());
  const std::vector<StatusRow> expected = {
      {"Configuration", true, "Valid"},
      {"Zmanim", true, "2 calculated times"},
      {"Daily study", true, "Loaded"},
      {"Hayom Yom", true, "Hebrew and English dataset active"},
      {"Weather", true, "Forecast active"},
      {"Tefillah schedule", true, "1 displayed, 1 automatic rule(s)"},
      {"Live stream", true, "Disabled"},
      {"Offline dataset", true, "Coverage available"},
  };
  // Compares the whole list, so the order of the rows and their number are fixed too.
  EXPECT_EQ(f.rows(), expected);
}

TEST(SystemStatus, RowsThatNeedAttention) {
  Fixture f;
  f.config.location.latitude = 100;
  f.config.location.longitude = 200;
  f.display.zmanim.clear();
  // Blank text counts as missing content, and so does a lone ellipsis with spaces around it in the
  // next line.
  f.display.shiurei_limud = "  ";
  f.display.hayom_yom_he = " \u2026 ";
  f.display.services.clear();
  f.weather.status = data::WeatherStatus::error;
  const auto n = f.config.validation_errors().size();
  // Latitude 100 and longitude 200 give one error each, the 2 that the configuration row must
  // report.
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(f.row("Configuration"), (StatusRow{"Configuration", false, "2 issue(s)"}));
  EXPECT_EQ(f.row("Zmanim"), (StatusRow{"Zmanim", false, "Solar calculation unavailable"}));
  EXPECT_EQ(f.row("Daily study"), (StatusRow{"Daily study", false, "No content for effective date"}));
  EXPECT_EQ(f.row("Hayom Yom"), (StatusRow{"Hayom Yom", false, "No dataset content for effective date"}));
  EXPECT_EQ(f.row("Weather"), (StatusRow{"Weather", false, "NWS request failed"}));
  EXPECT_EQ(f.row("Tefillah schedule"), (StatusRow{"Tefillah schedule", false, "0 displayed, 0 automatic rule(s)"}));
}

TEST(SystemStatus, WeatherFollowsTheProvidersState) {
  Fixture f;
  // The ticker's text plays no part: the provider's state decides.
  f.display.ticker_line = "Weather error: timeout";
  f.weather.status = data::WeatherStatus::loading;
  EXPECT_EQ(f.row("Weather"), (StatusRow{"Weather", true, "Loading forecast"}));
  f.weather.status = data::WeatherStatus::error;
  EXPECT_FALSE(f.row("Weather").ok);
  // The provider's state is still error here: switching weather off takes precedence and makes the
  // row ok again.
  f.config.weather.enabled = false;
  EXPECT_EQ(f.row("Weather"), (StatusRow{"Weather", true, "Disabled"}));
}

TEST(SystemStatus, LiveStreamAndCoverage) {
  Fixture f;
  f.config.experimental.web_embed_enabled = true;
  f.config.experimental.web_embed_url = "https://example.org/stream";
  f.config.experimental.web_embed_kind = config::WebEmbedKind::iframe;
  EXPECT_EQ(f.row("Live stream").detail, "Custom / IFrame");

  struct Case {
    std::string date;
    bool ok;
    // Only the start is compared, as more text, such as the remaining time, may follow.
    std::string detail_start;
  };
  // The data starts on 2026-02-12 and expires on 2029-02-11. January 1, 2029 is 41 days before the
  // end, so it warns but stays ok; February 11, 2026 is one day too early.
  const Case cases[] = {
      {"January 1, 2029", true, "Offline daily content expires in "},
      {"February 11, 2026", false, "Offline daily content starts on 2026-02-12"},
      {"March 1, 2029", false, "Offline daily content expired on 2029-02-11"},
      // Not an English date: the device's date (December 16, 2026) stands in.
      {"16 בדצמבר 2026", true, "Coverage available"},
  };
  for (const auto& c : cases) {
    f.display.civil_date_text = c.date;
    const auto row = f.row("Offline dataset");
    EXPECT_EQ(row.ok, c.ok) << c.date;
    EXPECT_TRUE(row.detail.starts_with(c.detail_start)) << c.date << ": " << row.detail;
  }
}

TEST(SystemStatus, TextsAroundTheGrid) {
  auto config = config::AppConfig::defaults();
  config.location.name = "Crown Heights";
  config.timezone.reset();
  EXPECT_EQ(app::status_location_line(config), "Crown Heights | system timezone");
  config.timezone = "America/New_York";
  EXPECT_EQ(app::status_location_line(config), "Crown Heights | America/New_York");
  // A positive offset gets an explicit plus sign, and zero gives an empty text.
  EXPECT_EQ(app::status_offset_text(3), "test offset: +3 day(s)");
  EXPECT_EQ(app::status_offset_text(-1), "test offset: -1 day(s)");
  EXPECT_EQ(app::status_offset_text(0), "");
  EXPECT_EQ(app::status_time_text(data::LocalTime::hms(7, 5)), "test time: 07:05:00");
  EXPECT_EQ(app::status_time_text(std::nullopt), "");

  EXPECT_EQ(app::parse_civil_date("February 3, 2027"), sys_days(2027y / February / 3));
  // The parser takes just one form. In order these fail for a day the month lacks, a lower-case
  // month, a missing comma, a short month name, a two-digit year, no day, and a three-digit day.
  for (const char* bad : {"February 30, 2027", "february 3, 2027", "February 3 2027", "Feb 3, 2027",
                          "February 3, 27", "February , 2027", "February 003, 2027"})
    EXPECT_FALSE(app::parse_civil_date(bad)) << bad;
}
