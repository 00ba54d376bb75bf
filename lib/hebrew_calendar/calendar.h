// Hebrew calendar arithmetic: years, months, conversions to and from civil days, and the molad.
// Civil days are date::sys_days (proleptic Gregorian, days since 1970-01-01).
#pragma once

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace hebcal {

// Months in the order of the year, Tishrei first. A 12-month year has Adar; a 13-month year has
// Adar I and Adar II instead.
enum class Month : std::uint8_t {
  tishrei,
  cheshvan,
  kislev,
  teves,
  shvat,
  adar,
  adar_1,
  adar_2,
  nissan,
  iyar,
  sivan,
  tammuz,
  av,
  elul,
};

inline constexpr int MIN_YEAR = 1;
inline constexpr int MAX_YEAR = 9999;

struct HebrewDate {
  int year = 0;
  Month month = Month::tishrei;
  int day = 0;

  friend constexpr bool operator==(const HebrewDate&, const HebrewDate&) = default;
};

enum class DateError : std::uint8_t { year_out_of_range, no_such_month, no_such_day };
std::string_view describe(DateError error);

bool is_leap_year(int year);
int months_in_year(int year);  // 12 or 13

// Days from the calendar's epoch to 1 Tishrei of `year`, with the molad and the four postponements.
std::int64_t elapsed_days(int year);
int year_length(int year);  // 353-355 or 383-385
bool long_cheshvan(int year);
bool short_kislev(int year);

// Days in `month` of `year`; 0 for a month the year does not have (Adar in a 13-month year, Adar I/II
// in a 12-month year).
int month_length(int year, Month month);
bool year_has_month(int year, Month month);

// The month after `month` within `year`, or nullopt after Elul.
std::optional<Month> next_month_in_year(int year, Month month);

// A date of the year, or why it does not exist.
std::expected<HebrewDate, DateError> make_date(int year, Month month, int day);

date::sys_days new_year(int year);  // 1 Tishrei
date::sys_days to_civil(const HebrewDate& date);  // the civil day whose daytime carries `date`
HebrewDate from_civil(date::sys_days day);

// Weekday of a civil day, Sunday = 0 ... Saturday = 6.
int weekday_of(date::sys_days day);
inline constexpr int SATURDAY = 6;

// The mean conjunction of a month by the traditional reckoning, counted in parts (chalakim, 1080 to
// the hour) and read as a clock time at UTC+02:00.
struct Molad {
  std::int64_t parts = 0;          // parts since 1970-01-01 00:00 of that clock (negative before)
  date::local_days day;            // the date at UTC+02:00 (midnight-based)
  int hour = 0;                    // 0-23
  int minute = 0;                  // 0-59
  int parts_of_hour = 0;           // 0-1079
  int parts_of_minute = 0;         // 0-17
  std::chrono::sys_seconds instant;  // UTC, to the whole second below (a part is 3 1/3 s)
};

inline constexpr int PARTS_PER_HOUR = 1080;
inline constexpr int PARTS_PER_MINUTE = 18;
inline constexpr std::int64_t PARTS_PER_DAY = 24 * PARTS_PER_HOUR;
inline constexpr std::int64_t PARTS_PER_MONTH = 29 * PARTS_PER_DAY + 12 * PARTS_PER_HOUR + 793;
inline constexpr std::chrono::minutes MOLAD_CLOCK_OFFSET{120};

std::expected<Molad, DateError> molad(int year, Month month);

}  // namespace hebcal
