#pragma once
// Sunrise and sunset of the local date, the ten zmanim rows, the Shabbat times and the countdown to
// the latest time for the morning Shema.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/schedule/local_time.h"

namespace date {
class time_zone;
}

namespace halvoro::data {

// An instant with the board zone's UTC offset at that instant.
struct ZonedInstant {
  Moment instant;
  std::chrono::seconds offset{0};

  std::chrono::local_time<std::chrono::nanoseconds> local() const {
    return std::chrono::local_time<std::chrono::nanoseconds>{instant.time_since_epoch() + offset};
  }
};

struct SunTimes {
  ZonedInstant sunrise;
  ZonedInstant sunset;
};

// The pair, or the error text the ticker shows after "Configuration error: ".
using SunResult = std::expected<SunTimes, std::string>;

// Standard sunrise and sunset of `local_date` at the configured place.
SunResult compute_sun_times(const config::LocationConfig& location, std::chrono::year_month_day local_date,
                            const date::time_zone& zone);

// "invalid coordinates (95, -74.006)": each number in its shortest exact decimal form.
std::string invalid_coordinates_text(double latitude, double longitude);

// Sunset minus sunrise in whole seconds (fraction dropped toward zero), never below 0.
std::int64_t day_length_seconds(const SunTimes& sun);

// The nearest whole second, an exact half away from zero.
std::int64_t nearest_second(double seconds);

// The ten rows in their fixed order, none marked next.
std::vector<TimeRow> zmanim_rows(const SunTimes& sun, const config::ZmanimConfig& zmanim,
                                 config::DisplayLanguage language);

// The latest time for the morning Shema: sunrise plus a quarter of the day.
Moment latest_shema(const SunTimes& sun);

// Whole seconds left until the latest Shema while 0 to the lead away and the alert is on.
std::optional<std::int64_t> latest_shema_countdown(const SunTimes& sun, const config::AlertsConfig& alerts,
                                                   Moment now);

// "מוצאי שבת: 8:42" / "Shabbat ends: 8:42" and "הדלקת נרות: 7:55" / "Candle lighting: 7:55".
std::string shabbat_ends_text(const SunTimes& sun, const config::ZmanimConfig& zmanim,
                              config::DisplayLanguage language);
std::string candle_lighting_text(const SunTimes& sun, const config::ZmanimConfig& zmanim,
                                 config::DisplayLanguage language);

// Minute settings are bounded as the service-time rules bound them.
using schedule::bounded_minutes;

}  // namespace halvoro::data
