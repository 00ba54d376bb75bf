#include "src/weather/nws_ticker.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "lib/url/url.h"
#include "src/base/unicode.h"
#include "src/data/device_zone.h"
#include "src/net/http.h"
#include "src/net/server_text.h"

namespace halvoro::weather {
namespace {

using namespace std::chrono;

constexpr std::size_t MIN_PERIODS = 2;
constexpr std::size_t MAX_PERIODS = 40;
constexpr std::string_view ACCEPT = "application/geo+json";
constexpr std::string_view UNKNOWN_TIME = "Unknown";
constexpr std::string_view SEPARATOR = " | ";

struct IconGroup {
  std::array<std::string_view, 4> words;
  std::string_view emoji;
};
// Tested in order: rain before cloud, so "Mostly Cloudy then Slight Chance Light Rain" is rain.
constexpr std::array<IconGroup, 7> ICON_GROUPS = {{
    {{"thunder", "t-storm", "tstorm"}, "\u26A1"},
    {{"snow", "flurr", "sleet", "blizzard"}, "\u2744"},
    {{"rain", "shower", "drizzle"}, "\u2614"},
    {{"fog", "mist", "haze"}, "\U0001F32B"},
    {{"cloud", "overcast"}, "\u2601"},
    {{"sun", "clear", "fair"}, "\u2600"},
    {{"wind", "breezy"}, "\U0001F32C"},
}};
constexpr std::string_view DEFAULT_ICON = "\u26C5";

// The service's texts go onto the board and into the cache: each is cleaned and bounded (the
// service's own run to a few dozen bytes, and a detailed forecast to a few hundred).
constexpr std::size_t NAME_MAX_BYTES = 80;
constexpr std::size_t UNIT_MAX_BYTES = 16;
constexpr std::size_t SHORT_FORECAST_MAX_BYTES = 200;
constexpr std::size_t DETAILED_FORECAST_MAX_BYTES = 1000;

std::string plain(std::string_view text, std::size_t max_bytes) {
  return std::string(unicode::trim(unicode::plain_text(text, max_bytes)));
}

// Air temperatures the board may show: -100 to 150 °F, or the same range in °C (any other unit
// is taken as °F). Anything else is a fault of the answer, not weather.
bool plausible_temperature(std::int64_t temperature, std::string_view unit) {
  if (unicode::eq_ignore_ascii_case(unit, "C")) return temperature >= -73 && temperature <= 65;
  return temperature >= -100 && temperature <= 150;
}

// The units the service gives ("F", "C"); any other text in the unit's place is not shown.
bool known_unit(std::string_view unit) {
  return unicode::eq_ignore_ascii_case(unit, "F") || unicode::eq_ignore_ascii_case(unit, "C");
}

// "72°F", "72°" with a unit that is none the service gives, or nothing for an implausible
// temperature.
std::optional<std::string> temperature_text(std::int64_t temperature, std::string_view unit) {
  if (!plausible_temperature(temperature, unit)) return std::nullopt;
  return fmt::format("{}\u00B0{}", temperature, known_unit(unit) ? unit : std::string_view());
}

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads `count` ASCII digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD(T|t| )HH:MM:SS[.frac](Z|z|±HH:MM)" as an instant (the fraction is dropped; a leap
// second counts as the second before it).
std::optional<sys_seconds> parse_rfc3339(std::string_view s) {
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                            std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;
  std::size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    const std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  seconds offset{0};
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else {
    if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
    const auto oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    if (!oh || !om || s[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours{*oh} + minutes{*om};
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  }
  if (pos != s.size()) return std::nullopt;
  const int sec = *second == 60 ? 59 : *second;
  return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{sec} - offset;
}

std::string offset_text(seconds offset) {
  const char sign = offset < seconds{0} ? '-' : '+';
  const long long total = std::llabs(offset.count());
  std::string out = fmt::format("{}{:02}:{:02}", sign, total / 3600, total / 60 % 60);
  if (total % 60 != 0) out += fmt::format(":{:02}", total % 60);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += SEPARATOR;
    out += line;
  }
  return out;
}

// One request of a fetch: where it goes and whether that address came from an answer.
struct Target {
  const std::string& url;
  bool from_reply;
  // As the texts name it.
  std::string shown() const { return from_reply ? url::loggable(url) : url; }
};

// One request: its answer's body, or the error of its failure.
Result<std::string> get_body(const net::Client& client, const Target& target, std::size_t max_bytes) {
  net::Request request;
  request.url = target.url;
  request.headers = {{"Accept", std::string(ACCEPT)}};
  request.max_body = max_bytes;
  request.url_from_reply = target.from_reply;
  auto reply = client.send(request);
  if (reply) return std::move(reply->body);
  const net::HttpError& e = reply.error();
  if (e.kind == net::HttpFailure::Status)
    return fail("NWS " + std::to_string(e.status) + " for " + target.shown() + ": " + net::error_excerpt(e.body));
  // A body that stalled after a good status line is the decoding step's failure.
  if (e.kind == net::HttpFailure::Timeout && e.reply_status && *e.reply_status < 400)
    return std::unexpected(Error("NWS JSON decode failed for " + target.shown()).caused_by(e.message));
  return std::unexpected(Error("NWS request failed for " + target.shown()).caused_by(e.message));
}

template <typename R>
Result<R> fetch_record(const net::Client& client, const Target& target, std::size_t max_bytes,
                       std::expected<R, std::string> (*read)(std::string_view)) {
  auto body = get_body(client, target, max_bytes);
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = read(*body);
  if (!record) return std::unexpected(Error("NWS JSON decode failed for " + target.shown()).caused_by(record.error()));
  return std::move(*record);
}

// Server texts (addresses from the points answer, excerpts, reader messages) end up in the log and
// on the board: no control character or escape sequence survives.
Error cleaned(const Error& e) {
  Error out(net::clean_server_text(e.message()));
  for (const auto& cause : e.causes()) out.caused_by(net::clean_server_text(cause));
  return out;
}

}  // namespace

std::string_view weather_icon(std::string_view text) {
  const std::string lower = unicode::to_ascii_lower(text);
  for (const auto& group : ICON_GROUPS) {
    for (std::string_view word : group.words)
      if (!word.empty() && lower.find(word) != std::string::npos) return group.emoji;
  }
  return DEFAULT_ICON;
}

std::optional<std::string> format_issue_time(std::string_view rfc3339, const date::time_zone& zone) {
  const auto instant = parse_rfc3339(rfc3339);
  if (!instant) return std::nullopt;
  const seconds offset = zone.get_info(*instant).offset;
  const auto local = *instant + offset;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> tod{local - day};
  const long long hour = tod.hours().count();
  const long long hour12 = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{} {}, {:04}, {}:{:02} {} {}", MONTHS[static_cast<unsigned>(ymd.month()) - 1],
                     static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), hour12, tod.minutes().count(),
                     hour < 12 ? "AM" : "PM", offset_text(offset));
}

std::string compose_ticker(const NwsForecast& forecast, const NwsHourlyForecast& hourly, std::size_t max_periods,
                           const date::time_zone& zone) {
  const std::size_t n = std::clamp(max_periods, MIN_PERIODS, MAX_PERIODS);
  std::vector<std::string> lines;
  const auto issued = format_issue_time(forecast.properties.updateTime, zone);
  lines.push_back("Weather updated: " + (issued ? *issued : std::string(UNKNOWN_TIME)));

  // Without an hourly period there is nothing to say about now; no line is made up.
  if (!hourly.properties.periods.empty()) {
    const NwsHourlyPeriod& now = hourly.properties.periods.front();
    // Untrimmed on the line, as the service wrote it, but cleaned.
    const std::string short_forecast = unicode::plain_text(now.shortForecast, SHORT_FORECAST_MAX_BYTES);
    const auto temperature = temperature_text(now.temperature, plain(now.temperatureUnit, UNIT_MAX_BYTES));
    std::string line(weather_icon(short_forecast));
    if (temperature) line += " " + *temperature;
    if (!short_forecast.empty()) line += " " + short_forecast;
    // An icon alone says nothing.
    if (temperature || !short_forecast.empty()) lines.push_back(std::move(line));
  }

  const auto& periods = forecast.properties.periods;
  for (std::size_t i = 0; i < periods.size() && i < n; ++i) {
    const NwsForecastPeriod& p = periods[i];
    const std::string name = plain(p.name, NAME_MAX_BYTES);
    if (i < 2) {
      lines.push_back(fmt::format("{} {}: {}", weather_icon(unicode::plain_text(p.shortForecast, SHORT_FORECAST_MAX_BYTES)),
                                  name, plain(p.detailedForecast, DETAILED_FORECAST_MAX_BYTES)));
      continue;
    }
    const std::string short_forecast = plain(p.shortForecast, SHORT_FORECAST_MAX_BYTES);
    if (name.empty() || short_forecast.empty()) continue;
    const auto temperature = temperature_text(p.temperature, plain(p.temperatureUnit, UNIT_MAX_BYTES));
    lines.push_back(temperature ? fmt::format("{} {} {}: {}", weather_icon(short_forecast), name, *temperature,
                                              short_forecast)
                                : fmt::format("{} {}: {}", weather_icon(short_forecast), name, short_forecast));
  }
  return join(lines);
}

Result<std::string> fetch_nws_ticker(double latitude, double longitude, const std::string& user_agent,
                                     std::size_t max_periods, const date::time_zone* zone,
                                     const NwsSettings& settings) {
  const net::Client client(
      {.user_agent = user_agent, .connect_timeout = settings.connect_timeout, .timeout = settings.timeout});
  const std::string points_url = settings.base_url + fmt::format("/points/{:.4f},{:.4f}", latitude, longitude);
  const std::size_t cap = settings.max_reply_bytes;

  auto points = fetch_record(client, Target{points_url, false}, cap, read_nws_points);
  if (!points) return std::unexpected(cleaned(points.error()));
  auto forecast = fetch_record(client, Target{points->properties.forecast, true}, cap, read_nws_forecast);
  if (!forecast) return std::unexpected(cleaned(forecast.error()));
  auto hourly = fetch_record(client, Target{points->properties.forecastHourly, true}, cap, read_nws_hourly_forecast);
  if (!hourly) return std::unexpected(cleaned(hourly.error()));

  return compose_ticker(*forecast, *hourly, max_periods, zone ? *zone : data::device_zone());
}

data::WeatherFetch nws_weather_fetch(NwsSettings settings) {
  return [settings = std::move(settings)](double latitude, double longitude, const std::string& user_agent,
                                          std::size_t max_periods, const date::time_zone* zone) {
    return fetch_nws_ticker(latitude, longitude, user_agent, max_periods, zone, settings);
  };
}

}  // namespace halvoro::weather
