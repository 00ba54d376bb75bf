/*
 * Turns typed text into a time of day and back, and derives times from other data. Parsing works
 * on a shrinking view: two helpers take a number or a colon off its front, and what they leave
 * decides the next step. The functions share no state, so they can be called in any order.
 */
#include "src/app/settings/editor/test_mode.h"

#include <fmt/format.h>

#include <chrono>

#include "src/base/unicode.h"
#include "src/data/device_zone.h"

namespace halvoro::app::settings {

namespace {

// One or two ASCII digits at the front of `text`, taken off it.
std::optional<int> take_number(std::string_view& text) {
  // Stops after two digits, so "123:4" leaves "3:4" and the colon test that follows fails.
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < 2 && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take_colon(std::string_view& text) {
  if (text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<data::LocalTime> parse_time_override(std::string_view text) {
  std::string_view rest = unicode::trim(text);
  const auto hour = take_number(rest);
  if (!hour || !take_colon(rest)) return std::nullopt;
  const auto minute = take_number(rest);
  if (!minute) return std::nullopt;
  int second = 0;
  if (!rest.empty()) {
    if (!take_colon(rest)) return std::nullopt;
    const auto s = take_number(rest);
    if (!s || !rest.empty()) return std::nullopt;
    second = *s;
  }
  // The helper admits 0 to 99, so the ranges are checked here before the time is built; 24:00 is
  // refused.
  if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  return data::LocalTime::hms(*hour, *minute, second);
}

std::string hms_text(data::LocalTime time) {
  return fmt::format("{:02}:{:02}:{:02}", time.hour(), time.minute(), time.second());
}

data::LocalTime two_minutes_before(data::LocalTime shema) {
  const std::int64_t seconds = std::max<std::int64_t>(shema.seconds() - 120, 0);
  // For 09:01:30, 32490 - 120 = 32370 seconds gives 8 hours, 539 % 60 = 59 minutes and 30 seconds.
  return data::LocalTime::hms(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                              static_cast<int>(seconds % 60));
}

data::LocalTime wall_clock_time(data::Moment now, const date::time_zone& zone) {
  return data::local_moment(now, zone).time;
}

std::optional<data::LocalTime> latest_shema_time(const std::vector<data::TimeRow>& zmanim) {
  // Row order decides when several match.
  for (const auto& row : zmanim)
    if (row.label.find("סזק") != std::string::npos || row.label.find("ק\"ש") != std::string::npos ||
        row.label == "Latest Shema (A.Z.)")
      return row.time;
  return std::nullopt;
}

}  // namespace halvoro::app::settings
