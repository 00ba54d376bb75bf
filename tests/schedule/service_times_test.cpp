/*
 * Checks how build_service_times turns fixed clock times and sun-anchored rules into one sorted
 * list of service times for a date. Small builders make the input: sun times as plain local time
 * points, a config with empty fixed lists, and a single rule. A helper turns results into readable
 * strings for messages and comparison. Each test builds its own input, so no state passes between
 * them. Two expected sizes rest on AppConfig::defaults() holding seven fixed times and change with
 * those defaults.
 */
#include "src/schedule/service_times.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono;
using halvoro::config::AppConfig;
using halvoro::config::DisplayLanguage;
using halvoro::config::ScheduleAnchor;
using halvoro::config::ScheduleDay;
using halvoro::config::ScheduleRounding;
using halvoro::config::ServiceKind;
using halvoro::config::ServiceRule;
using halvoro::schedule::LocalTime;
using halvoro::schedule::build_service_times;
using halvoro::schedule::LocalSunTimes;
using halvoro::schedule::ServiceTime;

namespace {

// 2026-12-17 is a Thursday.
constexpr year_month_day THURSDAY = 2026y / December / 17;

// Carries the day count of sys_days over into local_time unchanged, so no time zone or clock
// change shifts the result: 7, 0, 0 is 07:00 on the local clock of that day.
local_time<nanoseconds> at(year_month_day day, int h, int m, int s, std::int64_t ns = 0) {
  return local_time<nanoseconds>{sys_days{day}.time_since_epoch() + hours(h) + minutes(m) + seconds(s) + nanoseconds(ns)};
}

// Sunrise comes first, then sunset, both on one day. Their order is not checked, which lets
// RulesSkipped pass a sunset at or before sunrise.
LocalSunTimes sun_on(year_month_day day, int rise_h, int rise_m, int rise_s, int set_h, int set_m, int set_s) {
  return {at(day, rise_h, rise_m, rise_s), at(day, set_h, set_m, set_s)};
}

// Empties the three fixed lists so that what a result holds comes from the rules alone. Tests that
// also need fixed times fill a list afterwards.
AppConfig rules_only(std::vector<ServiceRule> rules) {
  AppConfig config;
  config.services.shacharis.clear();
  config.services.mincha.clear();
  config.services.maariv.clear();
  config.services.rules = std::move(rules);
  return config;
}

// Leaves the enabled flag and the days at their defaults. The tests need those defaults to mean an
// active rule that applies on a Thursday.
ServiceRule rule(ServiceKind service, ScheduleAnchor anchor, std::int64_t offset, ScheduleRounding rounding,
                 std::uint32_t step) {
  ServiceRule r;
  r.service = service;
  r.anchor = anchor;
  r.offset_minutes = offset;
  r.rounding = rounding;
  r.rounding_minutes = step;
  return r;
}

// "6:30:00 am": the hour on the 12-hour dial, as the board's clock shows a time.
std::vector<std::string> texts(const std::vector<ServiceTime>& times) {
  std::vector<std::string> out;
  for (const auto& t : times) {
    char text[32];
    // Hours 0 and 12 both leave remainder 0 and must show as 12: midnight reads 12:00:00 am, while
    // hour 13 reads 1:00:00 pm.
    const int dial = t.time.hour() % 12 == 0 ? 12 : t.time.hour() % 12;
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", dial, t.time.minute(), t.time.second(),
                  t.time.hour() < 12 ? "am" : "pm");
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(BuildServiceTimes, RoundingOfOneRule) {
  struct Case {
    const char* name;
    ScheduleAnchor anchor;
    std::int64_t offset;
    ScheduleRounding rounding;
    std::uint32_t step;
    LocalSunTimes sun;
    LocalTime expected;
  };
  const auto day = THURSDAY;
  // The offset is added to the anchor before rounding. In the first case 19:31:40 less 15 minutes
  // is 19:16:40, and the nearest multiple of 5 is 19:15; rounding first would give 19:30 and then
  // the same 19:15, but the "none" case shows the unrounded 19:16:40. The tzeis case takes 30
  // minutes from the config's default: 16:31 + 30 + 5 is 17:06.
  const Case cases[] = {
      {"nearest 5 rounds down", ScheduleAnchor::sunset, -15, ScheduleRounding::nearest, 5, sun_on(day, 7, 0, 0, 19, 31, 40), LocalTime::hms(19, 15)},
      {"nearest 5 rounds up", ScheduleAnchor::sunset, -15, ScheduleRounding::nearest, 5, sun_on(day, 7, 0, 0, 19, 34, 10), LocalTime::hms(19, 20)},
      {"nearest exact half goes up", ScheduleAnchor::sunset, 0, ScheduleRounding::nearest, 5, sun_on(day, 7, 0, 0, 19, 32, 30), LocalTime::hms(19, 35)},
      {"up on a multiple stays", ScheduleAnchor::sunset, 0, ScheduleRounding::up, 10, sun_on(day, 7, 0, 0, 16, 50, 0), LocalTime::hms(16, 50)},
      {"up one second past", ScheduleAnchor::sunset, 0, ScheduleRounding::up, 10, sun_on(day, 7, 0, 0, 16, 50, 1), LocalTime::hms(17, 0)},
      {"down", ScheduleAnchor::sunset, 0, ScheduleRounding::down, 10, sun_on(day, 7, 0, 0, 16, 59, 59), LocalTime::hms(16, 50)},
      {"step 0 acts as one minute", ScheduleAnchor::sunset, 0, ScheduleRounding::down, 0, sun_on(day, 7, 0, 0, 16, 50, 59), LocalTime::hms(16, 50)},
      {"step 61 acts as sixty", ScheduleAnchor::sunset, 0, ScheduleRounding::nearest, 61, sun_on(day, 7, 0, 0, 16, 31, 0), LocalTime::hms(17, 0)},
      {"none keeps seconds", ScheduleAnchor::sunset, -15, ScheduleRounding::none, 5, sun_on(day, 7, 0, 0, 19, 31, 40), LocalTime::hms(19, 16, 40)},
      {"sunrise anchor", ScheduleAnchor::sunrise, 10, ScheduleRounding::none, 5, sun_on(day, 7, 12, 5, 16, 31, 0), LocalTime::hms(7, 22, 5)},
      // L = 53,999: the rules use floor(L / 2), one second before the Chatzos row's nearest.
      {"chatzos floor of half", ScheduleAnchor::chatzos, 0, ScheduleRounding::none, 5, sun_on(day, 6, 0, 0, 20, 59, 59), LocalTime::hms(13, 29, 59)},
      // L = 30,012: (L * 13.0) / 24.0 is 16,256.5 and rounds up.
      {"mincha gedolah", ScheduleAnchor::mincha_gedolah, 0, ScheduleRounding::none, 5, sun_on(day, 7, 10, 0, 15, 30, 12), LocalTime::hms(11, 40, 57)},
      {"tzeis adds the zmanim minutes", ScheduleAnchor::tzeis, 5, ScheduleRounding::none, 5, sun_on(day, 7, 0, 0, 16, 31, 0), LocalTime::hms(17, 6)},
      {"offset past midnight wraps", ScheduleAnchor::sunset, 300, ScheduleRounding::none, 5, sun_on(day, 7, 0, 0, 20, 0, 0), LocalTime::hms(1, 0)},
      {"offset before midnight wraps", ScheduleAnchor::sunrise, -480, ScheduleRounding::none, 5, sun_on(day, 7, 0, 0, 20, 0, 0), LocalTime::hms(23, 0)},
  };
  for (const auto& c : cases) {
    const auto times = build_service_times(rules_only({rule(ServiceKind::mincha, c.anchor, c.offset, c.rounding, c.step)}), THURSDAY, c.sun);
    // Fatal on purpose of the index below: times[0] needs an entry. A failure here ends the whole
    // test, so the cases after it do not run.
    ASSERT_EQ(times.size(), 1u) << c.name;
    EXPECT_EQ(times[0].time, c.expected) << c.name << ": " << texts(times)[0];
    EXPECT_TRUE(times[0].calculated) << c.name;
    EXPECT_EQ(times[0].service, ServiceKind::mincha) << c.name;
  }
}

// Half a second past 19:31:40 must survive when nothing is rounded, and rounding down to one
// minute must drop the 40 seconds and the fraction together.
TEST(BuildServiceTimes, RoundingDropsTheFractionAndNoneKeepsIt) {
  LocalSunTimes sun{at(THURSDAY, 7, 0, 0), at(THURSDAY, 19, 31, 40, 500'000'000)};
  auto none = build_service_times(rules_only({rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::none, 5)}), THURSDAY, sun);
  EXPECT_EQ(none.at(0).time, LocalTime::hms(19, 31, 40, 500'000'000));
  auto down = build_service_times(rules_only({rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::down, 1)}), THURSDAY, sun);
  EXPECT_EQ(down.at(0).time, LocalTime::hms(19, 31));
}

// 23:58 goes to the nearest multiple of 5, which is 24:00 and wraps to 0:00. Sorting has to follow
// the wrap, so the entry leads the list although its sunset was late in the day. Seven default
// times and this one make eight.
TEST(BuildServiceTimes, NearestAcrossMidnightSortsFirst) {
  AppConfig config = AppConfig::defaults();
  config.services.rules = {rule(ServiceKind::maariv, ScheduleAnchor::sunset, 0, ScheduleRounding::nearest, 5)};
  const auto times = build_service_times(config, THURSDAY, sun_on(THURSDAY, 7, 0, 0, 23, 58, 0));
  ASSERT_EQ(times.size(), 8u);
  EXPECT_EQ(times.front().time, LocalTime::hms(0, 0));
  EXPECT_EQ(times.front().service, ServiceKind::maariv);
  EXPECT_TRUE(times.front().calculated);
}

// Five inputs shrink to two entries. An entry is a duplicate when time and service both match,
// whether or not it was calculated, and the fixed one wins over the rule. Offset -15 gives
// 17:00:40 and -16 gives 16:59:40, both nearest to 17:00.
TEST(BuildServiceTimes, DuplicatesAndSharedTimes) {
  AppConfig config = rules_only({
      rule(ServiceKind::mincha, ScheduleAnchor::sunset, -15, ScheduleRounding::nearest, 5),
      rule(ServiceKind::maariv, ScheduleAnchor::sunset, -15, ScheduleRounding::nearest, 5),
      rule(ServiceKind::maariv, ScheduleAnchor::sunset, -16, ScheduleRounding::nearest, 5),
  });
  config.services.mincha = {"17:00", "17:00"};
  // Sunset 17:15:40: each rule lands on 17:00.
  const auto times = build_service_times(config, THURSDAY, sun_on(THURSDAY, 7, 0, 0, 17, 15, 40));
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], (ServiceTime{LocalTime::hms(17, 0), ServiceKind::mincha, false}));
  EXPECT_EQ(times[1], (ServiceTime{LocalTime::hms(17, 0), ServiceKind::maariv, true}));
}

// Maariv (fixed) and shacharis (from the rule) meet at 07:00. The fixed one must stay ahead, so
// the sort has to keep the order of insertion for equal times. Mincha at 06:00 shows that sorting
// takes place at all.
TEST(BuildServiceTimes, EqualTimesKeepFixedThenRuleOrder) {
  AppConfig config = rules_only({rule(ServiceKind::shacharis, ScheduleAnchor::sunrise, 0, ScheduleRounding::none, 5)});
  config.services.maariv = {"07:00"};
  config.services.mincha = {"06:00"};
  const auto times = build_service_times(config, THURSDAY, sun_on(THURSDAY, 7, 0, 0, 17, 0, 0));
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[0].service, ServiceKind::mincha);
  EXPECT_EQ(times[1].service, ServiceKind::maariv);
  EXPECT_EQ(times[2].service, ServiceKind::shacharis);
}

TEST(BuildServiceTimes, WeekdayFilterCountsFromSunday) {
  // 2026-12-14 is a Monday; ScheduleDay runs from Sunday.
  const std::pair<ScheduleDay, int> days[] = {
      {ScheduleDay::monday, 14}, {ScheduleDay::tuesday, 15}, {ScheduleDay::wednesday, 16},
      {ScheduleDay::thursday, 17}, {ScheduleDay::friday, 18}, {ScheduleDay::saturday, 19},
      {ScheduleDay::sunday, 20},
  };
  for (const auto& [day, dom] : days) {
    ServiceRule r = rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::none, 5);
    r.days = {day};
    // Tries each rule day on the seven dates from Monday to Sunday, so a weekday count that starts
    // on the wrong day fails twice: once on the date it misses and once on the date it wrongly
    // hits.
    for (int d = 14; d <= 20; ++d) {
      const year_month_day date = 2026y / December / d;
      const auto times = build_service_times(rules_only({r}), date, sun_on(date, 7, 0, 0, 16, 30, 0));
      EXPECT_EQ(times.size(), d == dom ? 1u : 0u) << "rule day " << static_cast<int>(day) << " on the " << d;
    }
  }
  ServiceRule two = rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::none, 5);
  // A rule may name several days; with neither of them a Thursday it gives no entry.
  two.days = {ScheduleDay::friday, ScheduleDay::sunday};
  EXPECT_TRUE(build_service_times(rules_only({two}), THURSDAY, sun_on(THURSDAY, 7, 0, 0, 16, 30, 0)).empty());
}

TEST(BuildServiceTimes, RulesSkipped) {
  ServiceRule disabled = rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::none, 5);
  disabled.enabled = false;
  const ServiceRule active = rule(ServiceKind::mincha, ScheduleAnchor::sunset, 0, ScheduleRounding::none, 5);
  EXPECT_TRUE(build_service_times(rules_only({disabled}), THURSDAY, sun_on(THURSDAY, 7, 0, 0, 16, 30, 0)).empty());
  // Without sun times only the fixed times remain.
  AppConfig config = AppConfig::defaults();
  config.services.rules = {active};
  // The active rule needs an anchor, so without sun times it drops out silently and the seven
  // default times are left.
  EXPECT_EQ(build_service_times(config, THURSDAY, std::nullopt).size(), 7u);
  // A day without length (sunset not after sunrise) has nothing to anchor on.
  EXPECT_TRUE(build_service_times(rules_only({active}), THURSDAY, sun_on(THURSDAY, 7, 0, 0, 7, 0, 0)).empty());
  // Sunset an hour before sunrise gives a negative length, which must be treated like the zero
  // length above.
  EXPECT_TRUE(build_service_times(rules_only({active}), THURSDAY, sun_on(THURSDAY, 7, 0, 0, 6, 0, 0)).empty());
}

TEST(BuildServiceTimes, UnreadableFixedTimesAreSkipped) {
  AppConfig config = rules_only({});
  // Spaces around a time and a one-digit hour are accepted. A time with "am", the hour 24 and an
  // empty text are dropped one by one, without losing the good entries beside them.
  config.services.shacharis = {" 06:30 ", "6:45", "7am", "24:00", ""};
  const auto times = build_service_times(config, THURSDAY, std::nullopt);
  EXPECT_EQ(texts(times), (std::vector<std::string>{"6:30:00 am", "6:45:00 am"}));
}
