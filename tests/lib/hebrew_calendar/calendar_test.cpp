/*
 * Checks the Hebrew calendar arithmetic against fixed tables and by long sweeps in which its
 * functions must agree with one another. The sweeps tie from_civil and to_civil together as
 * inverses, and make month_length, next_month_in_year, new_year and year_length describe the same
 * years. The tables are needed as well, because functions sharing one mistake could still agree.
 * The remaining tests cover dates that do not exist, which must be refused with the right error,
 * and the molad, which is compared to the exact part.
 */
#include "lib/hebrew_calendar/calendar.h"

#include <gtest/gtest.h>

namespace hebcal {
namespace {

using namespace date::literals;
using M = Month;

// Both directions are checked for each row. The Purim rows show how Adar is named: 5784 is a leap
// year and uses adar_1 and adar_2, while 5785 is a common year and uses adar.
TEST(HebrewCalendar, KnownCivilDates) {
  struct Case {
    date::sys_days civil;
    HebrewDate hebrew;
  };
  const Case cases[] = {
      {2019_y / 9 / 30, {5780, M::tishrei, 1}},  {2020_y / 9 / 19, {5781, M::tishrei, 1}},
      {2021_y / 9 / 7, {5782, M::tishrei, 1}},   {2022_y / 9 / 26, {5783, M::tishrei, 1}},
      {2023_y / 9 / 16, {5784, M::tishrei, 1}},  {2024_y / 10 / 3, {5785, M::tishrei, 1}},
      {2025_y / 9 / 23, {5786, M::tishrei, 1}},  {2026_y / 9 / 12, {5787, M::tishrei, 1}},
      {2027_y / 10 / 2, {5788, M::tishrei, 1}},  {2009_y / 9 / 19, {5770, M::tishrei, 1}},
      {2026_y / 4 / 2, {5786, M::nissan, 15}},   {2026_y / 2 / 12, {5786, M::shvat, 25}},
      {2024_y / 3 / 24, {5784, M::adar_2, 14}},  {2024_y / 2 / 10, {5784, M::adar_1, 1}},
      {2025_y / 3 / 14, {5785, M::adar, 14}},    {2025_y / 12 / 15, {5786, M::kislev, 25}},
      {2026_y / 7 / 23, {5786, M::av, 9}},       {2026_y / 5 / 22, {5786, M::sivan, 6}},
      {1948_y / 5 / 14, {5708, M::iyar, 5}},     {1967_y / 6 / 7, {5727, M::iyar, 28}},
      {2000_y / 1 / 1, {5760, M::teves, 23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(date::format("%F", c.civil));
    EXPECT_EQ(from_civil(c.civil), c.hebrew);
    EXPECT_EQ(to_civil(c.hebrew), c.civil);
  }
}

// Every day from 1900 to 2200 maps to a Hebrew date that maps back, and consecutive days advance
// the Hebrew date by exactly one day.
TEST(HebrewCalendar, RoundTripEveryDay) {
  const date::sys_days first = 1900_y / 1 / 1;
  const date::sys_days last = 2200_y / 12 / 31;
  // Starts one day early, so that the first pass already has a date to step on from.
  HebrewDate previous = from_civil(first - date::days{1});
  for (auto day = first; day <= last; day += date::days{1}) {
    HebrewDate h = from_civil(day);
    // ASSERT ends the sweep at the first bad day; one early slip would otherwise be reported for a
    // large part of some 110,000 days.
    ASSERT_EQ(to_civil(h), day) << date::format("%F", day);
    // The successor is worked out from month_length and next_month_in_year alone, without the
    // conversion under test. For example, 29 Elul 5786 has no next day and no next month, so 1
    // Tishrei 5787 must follow, on 2026-09-12.
    HebrewDate expected = previous;
    if (previous.day < month_length(previous.year, previous.month)) {
      ++expected.day;
    } else if (auto next = next_month_in_year(previous.year, previous.month)) {
      expected = {previous.year, *next, 1};
    } else {
      expected = {previous.year + 1, M::tishrei, 1};
    }
    ASSERT_EQ(h, expected) << date::format("%F", day);
    previous = h;
  }
}

TEST(HebrewCalendar, YearLengthsAndLeapYears) {
  struct Case {
    int year;
    int length;
    bool leap;
  };
  const Case cases[] = {
      {5780, 355, false}, {5781, 353, false}, {5782, 384, true},  {5783, 355, false},
      {5784, 383, true},  {5785, 355, false}, {5786, 354, false}, {5787, 385, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(year_length(c.year), c.length);
    EXPECT_EQ(is_leap_year(c.year), c.leap);
    EXPECT_EQ(months_in_year(c.year), c.leap ? 13 : 12);
    // The last digit of the length tells the kind of year, because a leap year adds a month of
    // exactly 30 days. 355 and 385 have a 30-day Cheshvan, 353 and 383 a 29-day Kislev, and 354
    // and 384 neither: 5786 has 354 days, so both flags are false.
    EXPECT_EQ(long_cheshvan(c.year), c.length % 10 == 5);
    EXPECT_EQ(short_kislev(c.year), c.length % 10 == 3);
  }
  // The 19-year cycle: years 3, 6, 8, 11, 14, 17 and 19 are leap years.
  for (int year = 5701; year <= 5719; ++year)
    EXPECT_EQ(is_leap_year(year), (year - 5700 == 3 || year - 5700 == 6 || year - 5700 == 8 ||
                                   year - 5700 == 11 || year - 5700 == 14 || year - 5700 == 17 || year - 5700 == 19))
        << year;
}

TEST(HebrewCalendar, EveryYearKeepsTheRules) {
  for (int year = 5600; year <= 6100; ++year) {
    SCOPED_TRACE(year);
    int length = year_length(year);
    EXPECT_TRUE((length >= 353 && length <= 355) || (length >= 383 && length <= 385));
    // 380 lies in the gap between the longest common year, 355, and the shortest leap year, 383.
    EXPECT_EQ(length > 380, is_leap_year(year));
    int weekday = weekday_of(new_year(year));
    // Weekdays count from Sunday = 0, so the days ruled out are Sunday, Wednesday and Friday.
    EXPECT_TRUE(weekday != 0 && weekday != 3 && weekday != 5) << "Rosh Hashana on weekday " << weekday;
    int sum = 0;
    // The walk ends when next_month_in_year has nothing after Elul, so it adds up 12 or 13 months.
    for (std::optional<Month> m = M::tishrei; m; m = next_month_in_year(year, *m)) sum += month_length(year, *m);
    EXPECT_EQ(sum, length);
    // The same length measured a third way, as the distance between two new years: 2025-09-23 to
    // 2026-09-12 is 354 days for 5786.
    EXPECT_EQ((new_year(year + 1) - new_year(year)).count(), length);
  }
}

TEST(HebrewCalendar, DateBuilderRefusesMissingDaysAndMonths) {
  struct Case {
    int year;
    Month month;
    int day;
    std::optional<DateError> error;
  };
  const Case cases[] = {
      {5785, M::cheshvan, 30, std::nullopt},         // 355-day year
      {5786, M::cheshvan, 30, DateError::no_such_day},  // 354-day year
      {5786, M::kislev, 30, std::nullopt},
      {5781, M::kislev, 30, DateError::no_such_day},  // 353-day year
      {5781, M::cheshvan, 29, std::nullopt},
      {5786, M::adar, 29, std::nullopt},
      {5786, M::adar, 30, DateError::no_such_day},
      {5786, M::adar_1, 1, DateError::no_such_month},
      {5786, M::adar_2, 1, DateError::no_such_month},
      {5787, M::adar, 1, DateError::no_such_month},
      {5787, M::adar_1, 30, std::nullopt},
      {5787, M::adar_2, 29, std::nullopt},
      {5787, M::adar_2, 30, DateError::no_such_day},
      {5786, M::tishrei, 0, DateError::no_such_day},
      {5786, M::tishrei, 31, DateError::no_such_day},
      {5786, M::elul, 30, DateError::no_such_day},
      {0, M::tishrei, 1, DateError::year_out_of_range},
      {5786, static_cast<Month>(14), 1, DateError::no_such_month},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " " << int(c.month) << " " << c.day);
    auto result = make_date(c.year, c.month, c.day);
    if (c.error) {
      // ASSERT, because error() may be read only when the result holds no date.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_FALSE(describe(result.error()).empty());
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, (HebrewDate{c.year, c.month, c.day}));
    }
  }
}

// Reference values: the first molad (BaHaRaD: Monday 5 hours 204 parts counted from Sunday 18:00)
// plus whole months of 29 days 12 hours 793 parts, worked out separately.
TEST(HebrewCalendar, MoladExactInParts) {
  struct Case {
    int year;
    Month month;
    date::local_days day;
    int hour, minute, parts_of_minute, parts_of_hour;
  };
  // An hour has 1080 parts and a minute 18, so the last column follows from the two before it: 21
  // minutes and 13 parts are 21 * 18 + 13 = 391. The day is the civil one, counted from midnight
  // and not from the evening before.
  const Case cases[] = {
      {5785, M::tishrei, date::local_days{2024_y / 10 / 3}, 3, 21, 13, 391},
      {5786, M::tishrei, date::local_days{2025_y / 9 / 22}, 12, 10, 7, 187},
      {5786, M::kislev, date::local_days{2025_y / 11 / 20}, 13, 38, 9, 693},
      {5786, M::teves, date::local_days{2025_y / 12 / 20}, 2, 22, 10, 406},
      {5786, M::nissan, date::local_days{2026_y / 3 / 18}, 16, 34, 13, 625},
      {5787, M::tishrei, date::local_days{2026_y / 9 / 11}, 20, 59, 1, 1063},
      {5787, M::adar_1, date::local_days{2027_y / 2 / 6}, 12, 39, 6, 708},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " " << int(c.month));
    auto m = molad(c.year, c.month);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->day, c.day);
    EXPECT_EQ(m->hour, c.hour);
    EXPECT_EQ(m->minute, c.minute);
    EXPECT_EQ(m->parts_of_minute, c.parts_of_minute);
    EXPECT_EQ(m->parts_of_hour, c.parts_of_hour);
    // The instant is that clock time at UTC+02:00, the parts within the minute at 10/3 s each.
    auto local = c.day + std::chrono::hours{c.hour} + std::chrono::minutes{c.minute} +
                 std::chrono::seconds{c.parts_of_minute * 10 / 3};
    // The clock time is first read as if it were UTC, then moved back two hours: 03:21:43 for
    // Tishrei 5785 becomes 01:21:43 UTC.
    EXPECT_EQ(m->instant, std::chrono::sys_seconds{local.time_since_epoch()} - std::chrono::hours{2});
  }
  auto first = molad(1, M::tishrei);
  ASSERT_TRUE(first.has_value());
  // Five hours after Sunday 18:00 is still Sunday at 23:00, while the new year is the Monday,
  // hence the extra day.
  EXPECT_EQ(date::sys_days{first->day.time_since_epoch()} + date::days{1}, new_year(1));
  EXPECT_EQ(first->hour, 23);
  EXPECT_EQ(first->parts_of_hour, 204);
  // Consecutive months are one mean month apart.
  EXPECT_EQ(molad(5786, M::cheshvan)->parts - molad(5786, M::tishrei)->parts, PARTS_PER_MONTH);
  // The step must also hold across the end of a year.
  EXPECT_EQ(molad(5787, M::tishrei)->parts - molad(5786, M::elul)->parts, PARTS_PER_MONTH);
  // The added month of a leap year counts as a full mean month like the others.
  EXPECT_EQ(molad(5787, M::adar_2)->parts - molad(5787, M::adar_1)->parts, PARTS_PER_MONTH);

  EXPECT_EQ(molad(5786, M::adar_1).error(), DateError::no_such_month);
  EXPECT_EQ(molad(0, M::tishrei).error(), DateError::year_out_of_range);
}

}  // namespace
}  // namespace hebcal
