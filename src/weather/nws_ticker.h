#pragma once
// The weather line of the board's ticker: the national weather service's forecast for a place,
// asked in three requests (points, forecast, hourly forecast) and composed into one line of text:
// when it was issued, the conditions now and the next forecast periods, joined by " | ".

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/error.h"
#include "src/data/weather_state.h"
#include "src/weather/nws_records.h"

namespace date {
class time_zone;
}

namespace halvoro::weather {

inline constexpr std::string_view NWS_DEFAULT_BASE_URL = "https://api.weather.gov";

inline constexpr std::chrono::milliseconds NWS_CONNECT_TIMEOUT{6'000};
inline constexpr std::chrono::milliseconds NWS_REQUEST_TIMEOUT{12'000};
// A forecast answer is some tens of kilobytes; more is no answer (nor held in memory).
inline constexpr std::size_t NWS_MAX_REPLY_BYTES = std::size_t{1} << 20;

// The client's own settings; tests point the base at a loopback server and may shorten the limits.
struct NwsSettings {
  std::string base_url = std::string(NWS_DEFAULT_BASE_URL);  // scheme and host, no trailing "/"
  std::chrono::milliseconds connect_timeout = NWS_CONNECT_TIMEOUT;
  std::chrono::milliseconds timeout = NWS_REQUEST_TIMEOUT;  // each request as a whole
  std::size_t max_reply_bytes = NWS_MAX_REPLY_BYTES;        // each answer
};

// Blocking: up to three requests, each within 12 s (6 s to connect) and at most 1 MiB. The
// forecast addresses come from the points answer: texts name them without their query. `zone` nullptr: the device's
// zone. Errors: "NWS request failed for {url}" with the client's text as cause, "NWS {status} for
// {url}: {excerpt}", or "NWS JSON decode failed for {url}" with the reader's text as cause.
Result<std::string> fetch_nws_ticker(double latitude, double longitude, const std::string& user_agent,
                                     std::size_t max_periods, const date::time_zone* zone,
                                     const NwsSettings& settings = {});

// The fetch to install with `data::set_weather_fetch`.
data::WeatherFetch nws_weather_fetch(NwsSettings settings = {});

// The ticker line from the two forecasts (no network). The service's texts are cleaned and
// bounded (unicode::plain_text); a temperature outside -100..150 °F (-73..65 °C) is left out.
std::string compose_ticker(const NwsForecast& forecast, const NwsHourlyForecast& hourly, std::size_t max_periods,
                           const date::time_zone& zone);

// "Jan 5, 2026, 3:45 PM -05:00" for an RFC 3339 time shown in `zone`; none when it does not read.
std::optional<std::string> format_issue_time(std::string_view rfc3339, const date::time_zone& zone);

// One of eight emoji for a forecast phrase, by the first group of words it contains (any case).
std::string_view weather_icon(std::string_view text);

}  // namespace halvoro::weather
