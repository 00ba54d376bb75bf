/*
 * Turns one frame's StatusInputs into rows of label, ok flag and detail text, and formats the
 * short lines for location, platform and test offsets. system_status_rows appends the rows in a
 * fixed order and leaves the weather and dataset rows to helpers. The dataset row reads the
 * displayed English date back through parse_civil_date, so it judges the day on show and not the
 * device's. Nothing is kept between calls.
 */
#include "src/app/board/system_status.h"

#include <fmt/format.h>
#include <sys/utsname.h>

#include <array>
#include <charconv>

#include "src/base/unicode.h"
#include "src/config/presets.h"
#include "src/data/content_files.h"

namespace halvoro::app {
namespace {

bool blank(std::string_view s) { return unicode::trim(s).empty(); }

const char* preset_name(config::WebEmbedPreset p) {
  switch (p) {
    case config::WebEmbedPreset::live_770: return "Live770";
    case config::WebEmbedPreset::kotel: return "Kotel";
    case config::WebEmbedPreset::custom: return "Custom";
  }
  // Reached only by a value outside the named enumerators, which an enum can hold; the function
  // must still return a string then.
  return "Custom";
}

const char* kind_name(config::WebEmbedKind k) {
  return k == config::WebEmbedKind::iframe ? "IFrame" : "StreamVuDirectHls";
}

StatusRow weather_row(const StatusInputs& in) {
  // The configuration is asked first, so a switched-off service reads "Disabled" and ok whatever
  // state the input carries, even error.
  if (!in.config.weather.enabled) return {"Weather", true, "Disabled"};
  switch (in.weather.status) {
    case data::WeatherStatus::error: return {"Weather", false, "NWS request failed"};
    case data::WeatherStatus::loading: return {"Weather", true, "Loading forecast"};
    case data::WeatherStatus::ok: return {"Weather", true, "Forecast active"};
    case data::WeatherStatus::disabled: break;
  }
  return {"Weather", true, "Disabled"};
}

StatusRow dataset_row(const StatusInputs& in) {
  const auto day = parse_civil_date(in.display.civil_date_text).value_or(in.device_today);
  // The row's flag rests on the opening words of this warning. If the wording changes without the
  // prefix below, a mere expiry notice shows as a fault.
  const auto warning = data::dataset_coverage_warning(day);
  if (!warning) return {"Offline dataset", true, "Coverage available"};
  // Running out soon is a notice; a date outside the coverage is a fault.
  const bool inside = warning->starts_with("Offline daily content expires in");
  return {"Offline dataset", inside, *warning};
}

}  // namespace

// Cuts the text at the first space and then at ", ": "December 16, 2026" gives month 12, day text
// "16" and year text "2026". The month must match a full English name exactly, capitals included.
std::optional<std::chrono::sys_days> parse_civil_date(std::string_view text) {
  static constexpr std::array<std::string_view, 12> MONTHS = {"January", "February", "March",     "April",
                                                              "May",     "June",     "July",      "August",
                                                              "September", "October", "November", "December"};
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  unsigned month = 0;
  for (unsigned i = 0; i < MONTHS.size(); ++i)
    if (text.substr(0, space) == MONTHS[i]) month = i + 1;
  if (month == 0) return std::nullopt;
  std::string_view rest = text.substr(space + 1);
  const auto comma = rest.find(", ");
  // The day must be one or two characters long, which also means the digits check below never sees
  // an empty string.
  if (comma == std::string_view::npos || comma == 0 || comma > 2) return std::nullopt;
  const auto day_text = rest.substr(0, comma);
  const auto year_text = rest.substr(comma + 2);
  if (year_text.size() != 4) return std::nullopt;
  unsigned day = 0;
  int year = 0;
  auto digits = [](std::string_view s, auto& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole piece must be consumed, so "1x" fails. The test of the first character is needed
    // for the signed year, where from_chars would accept a minus sign, as in "-123".
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && s.front() >= '0' && s.front() <= '9';
  };
  if (!digits(day_text, day) || !digits(year_text, year)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // The constructor takes impossible dates as they are; this turns away "February 30, 2026" before
  // the conversion to days.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

std::vector<StatusRow> system_status_rows(const StatusInputs& in) {
  const auto& c = in.config;
  const auto& d = in.display;
  std::vector<StatusRow> rows;
  const auto issues = c.validation_errors();
  rows.push_back({"Configuration", issues.empty(),
                  issues.empty() ? std::string("Valid") : fmt::format("{} issue(s)", issues.size())});
  rows.push_back({"Zmanim", !d.zmanim.empty(),
                  d.zmanim.empty() ? std::string("Solar calculation unavailable")
                                   : fmt::format("{} calculated times", d.zmanim.size())});
  const bool study = !blank(d.shiurei_limud);
  rows.push_back({"Daily study", study, study ? "Loaded" : "No content for effective date"});
  const auto hayom = unicode::trim(d.hayom_yom_he);
  // A lone ellipsis counts as no content, just like an empty text.
  const bool hayom_ok = !hayom.empty() && hayom != "\u2026";
  rows.push_back({"Hayom Yom", hayom_ok,
                  hayom_ok ? "Hebrew and English dataset active" : "No dataset content for effective date"});
  rows.push_back(weather_row(in));
  std::size_t automatic = 0;
  for (const auto& rule : c.services.rules) automatic += rule.enabled ? 1 : 0;
  // The flag follows the displayed services alone; the count of enabled rules is only reported,
  // and zero of them is no fault.
  rows.push_back({"Tefillah schedule", !d.services.empty(),
                  fmt::format("{} displayed, {} automatic rule(s)", d.services.size(), automatic)});
  // Reports the setting, not the stream's health, so the row is ok whether the embed is on or off.
  rows.push_back({"Live stream", true,
                  c.experimental.web_embed_enabled
                      ? fmt::format("{} / {}", preset_name(config::detect_from_url(c.experimental.web_embed_url)),
                                    kind_name(c.experimental.web_embed_kind))
                      : std::string("Disabled")});
  rows.push_back(dataset_row(in));
  return rows;
}

std::string status_platform_name() {
  struct utsname u {};
  // Returning sysname copies it into the string, so the local buffer may go out of scope.
  if (::uname(&u) == 0 && u.sysname[0] != '\0') return u.sysname;
  return "Linux";  // the only system the board is built for
}

std::string status_location_line(const config::AppConfig& config) {
  return config.location.name + " | " + config.timezone.value_or("system timezone");
}

std::string status_offset_text(std::int32_t day_offset) {
  if (day_offset == 0) return {};
  // The plus flag writes the sign of positive offsets too: 2 gives "+2" and -1 gives "-1".
  return fmt::format("test offset: {:+} day(s)", day_offset);
}

std::string status_time_text(const std::optional<data::LocalTime>& t) {
  if (!t) return {};
  return fmt::format("test time: {:02}:{:02}:{:02}", t->hour(), t->minute(), t->second());
}

}  // namespace halvoro::app
