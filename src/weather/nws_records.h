#pragma once
// The three answers of the weather service that the forecast ticker reads, and their readers.
// Every listed member is required; members not listed are ignored; a record may also come as an
// array of its members in the listed order. Temperatures are integers: 72.0 is not one.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::weather {

struct NwsPointsProperties {
  std::string forecast;
  std::string forecastHourly;
};
struct NwsPoints {
  NwsPointsProperties properties;
};

struct NwsForecastPeriod {
  std::string name;
  std::int64_t temperature = 0;
  std::string temperatureUnit;
  std::string shortForecast;
  std::string detailedForecast;
};
struct NwsForecastProperties {
  std::vector<NwsForecastPeriod> periods;
  std::string updateTime;
};
struct NwsForecast {
  NwsForecastProperties properties;
};

struct NwsHourlyPeriod {
  std::int64_t temperature = 0;
  std::string temperatureUnit;
  std::string shortForecast;
};
struct NwsHourlyProperties {
  std::vector<NwsHourlyPeriod> periods;
};
struct NwsHourlyForecast {
  NwsHourlyProperties properties;
};

// A reply body read into its record; the error is "Failed to read JSON: {message}".
std::expected<NwsPoints, std::string> read_nws_points(std::string_view body);
std::expected<NwsForecast, std::string> read_nws_forecast(std::string_view body);
std::expected<NwsHourlyForecast, std::string> read_nws_hourly_forecast(std::string_view body);

}  // namespace halvoro::weather
