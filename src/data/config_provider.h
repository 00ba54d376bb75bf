#pragma once
// The live provider: the day data of the configured place, language and content. What depends only
// on the civil date, the place and the zone (sun, time tables, Hebrew date, notices) is computed
// once per date and reused within it; the weather is fetched in the background and the per-date
// content cached.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/config/app_config.h"
#include "src/data/calendar_notices.h"
#include "src/data/content_store.h"
#include "src/data/provider.h"
#include "src/data/weather_state.h"
#include "src/data/zmanim.h"

namespace date {
class time_zone;
}

namespace halvoro::data {

inline constexpr std::string_view CONFIGURATION_ERROR_PREFIX = "Configuration error: ";

// Everything of one record that depends only on the local date, the configuration and the zone;
// the rows are not marked next.
struct DayFacts {
  std::chrono::year_month_day date;
  const date::time_zone* zone = nullptr;
  SunResult sun;
  int weekday = 0;
  std::string weekday_en;
  std::string weekday_he;
  std::string civil_date_text;
  std::string shabbat_ends_text;
  std::string candle_lighting_text;
  std::vector<TimeRow> zmanim;
  std::vector<TimeRow> services;
  std::vector<TimeRow> classes;
  hebcal::HebrewDate hebrew_today;
  std::string hebrew_date_text;
  CalendarNotices notices;
  std::string pirkei_avot_text;
  std::string prayer_notes;
  std::optional<std::string> coverage_notice;
};

class ConfigProvider final : public DataProvider {
 public:
  // Never fails: validation messages are logged and the configuration is used as it is. Without a
  // path there is no weather cache and content is found without the configuration's directory.
  // `fetch` empty: the process-wide weather fetch (set_weather_fetch).
  ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path,
                 WeatherFetch fetch = {});

  DisplayData get(Moment now, std::string ticker_text) override;
  WeatherState weather_state() const override;

  const config::AppConfig& config() const { return config_; }
  // The zone named by the configuration's `timezone`; nullptr: the device zone is used.
  const date::time_zone* timezone() const { return timezone_; }
  const std::optional<std::filesystem::path>& config_dir() const { return content_.config_dir(); }
  const WeatherRefresh& weather() const { return weather_; }
  const ContentStore& content() const { return content_; }
  // How many times the date-dependent facts were computed (once per date and zone).
  std::uint64_t day_computations() const { return day_computations_; }

 private:
  const DayFacts& day_facts(std::chrono::year_month_day date, const date::time_zone& zone);

  config::AppConfig config_;
  const date::time_zone* timezone_ = nullptr;
  WeatherRefresh weather_;
  ContentStore content_;
  std::vector<TimeRow> classes_;  // the same on every date
  std::optional<DayFacts> day_;
  std::uint64_t day_computations_ = 0;
};

}  // namespace halvoro::data
