/*
 * Builds one date's sorted list of service times. Fixed times from the settings come first, then,
 * when sun times are given, those computed from the enabled rules that apply on the date. A
 * computed time starts at a solar anchor, is shifted by the rule's offset, reduced to a time of
 * day and rounded. Duplicates are dropped before sorting, while the build order still decides
 * which one stays.
 */
#include "src/schedule/service_times.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace halvoro::schedule {
namespace {

using namespace std::chrono;
using config::ScheduleAnchor;
using config::ScheduleRounding;
using config::ServiceKind;

constexpr std::int64_t SECONDS_PER_DAY = 86'400;

bool applies_on(const config::ServiceRule& rule, year_month_day date) {
  if (rule.days.empty()) return true;
  // ScheduleDay counts from Sunday, as the C encoding of a weekday does.
  const auto day = static_cast<config::ScheduleDay>(weekday{sys_days{date}}.c_encoding());
  return std::find(rule.days.begin(), rule.days.end(), day) != rule.days.end();
}

// Integer division truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -4, not -3.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

LocalTime rounded(LocalTime time, ScheduleRounding rounding, std::uint32_t step_minutes) {
  if (rounding == ScheduleRounding::none) return time;
  // A step of 0 counts as one minute and anything above 60 as an hour. Steps are counted from
  // midnight, and rounding drops fractions of a second.
  const std::int64_t step = std::clamp<std::int64_t>(step_minutes, 1, 60) * 60;
  const std::int64_t s = time.seconds();
  std::int64_t out = s;
  switch (rounding) {
    case ScheduleRounding::down: out = floor_div(s, step) * step; break;
    // With a 15-minute step, 18:52 goes up to 19:00, and a time already on a step stays.
    case ScheduleRounding::up: out = floor_div(s + step - 1, step) * step; break;
    case ScheduleRounding::nearest: out = floor_div(s + step / 2, step) * step; break;
    case ScheduleRounding::none: break;
  }
  // Rounding up late in the evening can reach 24:00, which becomes 00:00.
  return LocalTime::wrap(seconds(out % SECONDS_PER_DAY));
}

std::optional<ServiceTime> from_rule(const config::ServiceRule& rule, const config::AppConfig& config,
                                     const LocalSunTimes& sun) {
  const std::int64_t length = duration_cast<seconds>(sun.sunset - sun.sunrise).count();
  // A sunset less than a whole second after sunrise gives no usable day length, so the rule yields
  // nothing, whatever its anchor.
  if (length < 1) return std::nullopt;
  local_time<nanoseconds> base;
  switch (rule.anchor) {
    case ScheduleAnchor::sunrise: base = sun.sunrise; break;
    case ScheduleAnchor::chatzos: base = sun.sunrise + seconds(length / 2); break;
    case ScheduleAnchor::mincha_gedolah:
      // With sunrise at 06:00 and sunset at 18:00, 13/24 of the 12 hours is 6.5 hours, giving
      // 12:30.
      base = sun.sunrise + seconds(static_cast<std::int64_t>(std::round((static_cast<double>(length) * 13.0) / 24.0)));
      break;
    case ScheduleAnchor::sunset: base = sun.sunset; break;
    case ScheduleAnchor::tzeis: base = sun.sunset + bounded_minutes(config.zmanim.tzeis_minutes_after_sunset); break;
  }
  base += bounded_minutes(rule.offset_minutes);
  // Only the time of day survives: a sunset at 20:00 with an offset of 300 minutes becomes 01:00
  // and sorts near the start of the list.
  const LocalTime time = LocalTime::wrap(base.time_since_epoch());
  return ServiceTime{rounded(time, rule.rounding, rule.rounding_minutes), rule.service, true};
}

}  // namespace

std::vector<ServiceTime> build_service_times(const config::AppConfig& config, year_month_day date,
                                             const std::optional<LocalSunTimes>& sun) {
  std::vector<ServiceTime> times;
  const std::pair<const std::vector<std::string>*, ServiceKind> fixed[] = {
      {&config.services.shacharis, ServiceKind::shacharis},
      {&config.services.mincha, ServiceKind::mincha},
      {&config.services.maariv, ServiceKind::maariv},
  };
  for (const auto& [list, kind] : fixed) {
    for (const auto& entry : *list) {
      // An entry that does not read as a time is skipped and the rest still count.
      if (auto time = read_time(entry)) times.push_back({*time, kind, false});
    }
  }
  if (sun) {
    for (const auto& rule : config.services.rules) {
      if (!rule.enabled || !applies_on(rule, date)) continue;
      if (auto time = from_rule(rule, config, *sun)) times.push_back(*time);
    }
  }
  std::vector<ServiceTime> unique;
  unique.reserve(times.size());
  for (const auto& t : times) {
    // The first entry for a time and service wins, so a fixed time hides a rule that lands on the
    // same nanosecond. Different services may share a time.
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const ServiceTime& u) { return u.time == t.time && u.service == t.service; });
    if (!seen) unique.push_back(t);
  }
  // Stable, so services at the same time keep the order in which they were added.
  std::stable_sort(unique.begin(), unique.end(),
                   [](const ServiceTime& a, const ServiceTime& b) { return a.time < b.time; });
  return unique;
}

}  // namespace halvoro::schedule
