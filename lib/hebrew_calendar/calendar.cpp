/*
 * Converts between Hebrew dates and civil days by counting whole days from a fixed epoch, and
 * works out the molad in parts. Conversions rest on elapsed_days: the difference of two
 * neighbouring new years gives the year's length, and that length fixes Cheshvan and Kislev, the
 * two months that vary. Both directions then walk the months from Tishrei. Repeated results sit in
 * small per-thread tables, so no locking is needed. make_date and molad check their input, while
 * to_civil and from_civil take theirs as given.
 */
#include "lib/hebrew_calendar/calendar.h"

#include <array>

namespace hebcal {
namespace {

// 1 Tishrei of year 1 as a civil day (Monday, 7 October 3761 BCE in the Julian calendar).
constexpr std::int64_t EPOCH = -2092590;
// The molad of Tishrei of year 1 (BaHaRaD: Sunday 23:11 and 6 parts) lies 876 parts before the
// midnight that starts the epoch day.
constexpr std::int64_t FIRST_MOLAD_BEFORE_EPOCH = 876;

// Rounds towards minus infinity, where C++ division rounds towards zero: floor_div(-1, 25920) is
// -1, not 0. Parts before 1970 are negative and need this to land on the right day.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

bool year_in_range(int year) { return year >= MIN_YEAR && year <= MAX_YEAR; }

// Nineteen years hold 235 months. Year 3 starts after 471 / 19 = 24 months and year 4 after 706 /
// 19 = 37, so year 3 has 13.
std::int64_t months_before_year(int year) { return floor_div(235 * std::int64_t{year} - 234, 19); }

// Month position within its year, Tishrei = 0.
int month_ordinal(int year, Month month) {
  int index = static_cast<int>(month);
  if (index <= static_cast<int>(Month::adar)) return index;
  if (month == Month::adar_1) return 5;
  if (month == Month::adar_2) return 6;
  return index - static_cast<int>(Month::nissan) + 6 + (is_leap_year(year) ? 1 : 0);
}

// The elapsed-days count before the two-year corrections (molad and the day-of-week rule).
std::int64_t raw_elapsed_days(int year) {
  std::int64_t months = months_before_year(year);
  // A month is 29 days and 13753 parts. The 12084 is half a day (12960) less the 876 parts by
  // which the first molad precedes the epoch, so a molad at or after noon counts as the next day.
  std::int64_t parts = 12084 + 13753 * months;
  std::int64_t days = 29 * months + floor_div(parts, 25920);
  // Rosh Hashana never falls on Sunday, Wednesday or Friday.
  return floor_mod(3 * (days + 1), 7) < 3 ? days + 1 : days;
}

// Keeps every year within 353-355 or 383-385 days (the GaTaRaD and BeTUTaKPaT postponements).
int year_length_correction(int year) {
  std::int64_t ny0 = raw_elapsed_days(year - 1);
  std::int64_t ny1 = raw_elapsed_days(year);
  std::int64_t ny2 = raw_elapsed_days(year + 1);
  // Moving this new year by two days turns 356 into 354; moving it by one stretches the year
  // before from 382 to 383.
  if (ny2 - ny1 == 356) return 2;
  if (ny1 - ny0 == 382) return 1;
  return 0;
}

}  // namespace

std::string_view describe(DateError error) {
  switch (error) {
    case DateError::year_out_of_range: return "year out of range";
    case DateError::no_such_month: return "the year has no such month";
    case DateError::no_such_day: return "the month has no such day";
  }
  return "invalid date";
}

bool is_leap_year(int year) { return floor_mod(7 * std::int64_t{year} + 1, 19) < 7; }

int months_in_year(int year) { return is_leap_year(year) ? 13 : 12; }

std::int64_t elapsed_days(int year) {
  // Every conversion asks for a few neighbouring years again and again: remembered per thread.
  struct Slot {
    int year = 0;  // 0 is no year of the calendar: the slot is empty
    std::int64_t days = 0;
  };
  thread_local std::array<Slot, 64> memo{};
  Slot& slot = memo[static_cast<std::size_t>(static_cast<unsigned>(year) % memo.size())];
  // Years 64 apart share a slot and replace each other, so the stored year is compared. Year 0 is
  // computed each time, because it would match an empty slot.
  if (slot.year != year || year == 0) slot = {year, raw_elapsed_days(year) + year_length_correction(year)};
  return slot.days;
}

int year_length(int year) { return static_cast<int>(elapsed_days(year + 1) - elapsed_days(year)); }

bool long_cheshvan(int year) { return year_length(year) % 10 == 5; }

bool short_kislev(int year) { return year_length(year) % 10 == 3; }

bool year_has_month(int year, Month month) {
  bool leap = is_leap_year(year);
  if (month == Month::adar) return !leap;
  if (month == Month::adar_1 || month == Month::adar_2) return leap;
  return true;
}

namespace {

// Month length from the year's length, so that a walk over the months computes it once.
int month_length_in(int year_days, bool leap, Month month) {
  if (month == Month::adar ? leap : (month == Month::adar_1 || month == Month::adar_2) && !leap) return 0;
  switch (month) {
    case Month::cheshvan: return year_days % 10 == 5 ? 30 : 29;
    case Month::kislev: return year_days % 10 == 3 ? 29 : 30;
    case Month::teves:
    case Month::adar:
    case Month::adar_2:
    case Month::iyar:
    case Month::tammuz:
    case Month::elul: return 29;
    default: return 30;
  }
}

}  // namespace

int month_length(int year, Month month) {
  if (!year_has_month(year, month)) return 0;
  // Only Cheshvan and Kislev depend on the year's length; the others pass 0 and skip that
  // computation.
  if (month != Month::cheshvan && month != Month::kislev) return month_length_in(0, is_leap_year(year), month);
  return month_length_in(year_length(year), is_leap_year(year), month);
}

std::optional<Month> next_month_in_year(int year, Month month) {
  if (month == Month::elul) return std::nullopt;
  if (month == Month::shvat) return is_leap_year(year) ? Month::adar_1 : Month::adar;
  if (month == Month::adar || month == Month::adar_2) return Month::nissan;
  return static_cast<Month>(static_cast<int>(month) + 1);
}

std::expected<HebrewDate, DateError> make_date(int year, Month month, int day) {
  if (!year_in_range(year)) return std::unexpected(DateError::year_out_of_range);
  // A cast can put a value past Elul into the enum, and year_has_month would accept it.
  if (static_cast<int>(month) > static_cast<int>(Month::elul) || !year_has_month(year, month))
    return std::unexpected(DateError::no_such_month);
  if (day < 1 || day > month_length(year, month)) return std::unexpected(DateError::no_such_day);
  return HebrewDate{year, month, day};
}

date::sys_days new_year(int year) { return date::sys_days{date::days{EPOCH + elapsed_days(year)}}; }

date::sys_days to_civil(const HebrewDate& hd) {
  std::int64_t start = elapsed_days(hd.year);
  int days = static_cast<int>(elapsed_days(hd.year + 1) - start);
  bool leap = is_leap_year(hd.year);
  std::int64_t day = EPOCH + start;
  // A month the year lacks is not caught here: the walk would run past Elul and add the whole
  // year.
  for (std::optional<Month> m = Month::tishrei; m && *m != hd.month; m = next_month_in_year(hd.year, *m))
    day += month_length_in(days, leap, *m);
  return date::sys_days{date::days{day + hd.day - 1}};
}

namespace {

HebrewDate compute_from_civil(date::sys_days day) {
  const std::int64_t target = day.time_since_epoch().count();
  // First guess, right until Rosh Hashana and one short after it: 3 October 2024 gives 5784, but
  // 5785 starts that day, so the year moves up by one.
  int year = int(date::year_month_day{day}.year()) + 3760;
  std::int64_t start = EPOCH + elapsed_days(year);
  std::int64_t next = EPOCH + elapsed_days(year + 1);
  if (next <= target) {
    ++year;
    start = next;
    next = EPOCH + elapsed_days(year + 1);
  } else if (start > target) {
    --year;
    next = start;
    start = EPOCH + elapsed_days(year);
  }
  const int days = static_cast<int>(next - start);
  const bool leap = is_leap_year(year);
  Month month = Month::tishrei;
  for (;;) {
    int len = month_length_in(days, leap, month);
    if (target < start + len) break;
    start += len;
    // The month lengths add up to days and target lies before next, so the walk stops by Elul and
    // there is a month to dereference.
    month = *next_month_in_year(year, month);
  }
  return HebrewDate{year, month, static_cast<int>(target - start) + 1};
}

}  // namespace

HebrewDate from_civil(date::sys_days day) {
  // The days around today are converted many times over: the last ones are kept per thread.
  struct Slot {
    // Without the flag an empty slot, whose day is 1970-01-01, would answer for that date.
    bool used = false;
    date::sys_days day;
    HebrewDate date;
  };
  thread_local std::array<Slot, 64> memo{};
  Slot& slot = memo[static_cast<std::size_t>(static_cast<std::uint32_t>(day.time_since_epoch().count()) % memo.size())];
  if (!slot.used || slot.day != day) slot = {true, day, compute_from_civil(day)};
  return slot.date;
}

int weekday_of(date::sys_days day) { return static_cast<int>(date::weekday{day}.c_encoding()); }

std::expected<Molad, DateError> molad(int year, Month month) {
  if (!year_in_range(year)) return std::unexpected(DateError::year_out_of_range);
  if (static_cast<int>(month) > static_cast<int>(Month::elul) || !year_has_month(year, month))
    return std::unexpected(DateError::no_such_month);
  std::int64_t months = months_before_year(year) + month_ordinal(year, month);
  Molad m;
  m.parts = EPOCH * PARTS_PER_DAY - FIRST_MOLAD_BEFORE_EPOCH + months * PARTS_PER_MONTH;
  // For Tishrei of year 1, 876 parts before midnight leaves 25044 in the day before: hour 23, then
  // 204 parts, which are 11 minutes and 6 parts.
  std::int64_t day = floor_div(m.parts, PARTS_PER_DAY);
  auto of_day = static_cast<int>(m.parts - day * PARTS_PER_DAY);
  m.day = date::local_days{date::days{day}};
  m.hour = of_day / PARTS_PER_HOUR;
  m.parts_of_hour = of_day % PARTS_PER_HOUR;
  m.minute = m.parts_of_hour / PARTS_PER_MINUTE;
  m.parts_of_minute = m.parts_of_hour % PARTS_PER_MINUTE;
  // 18 parts make a minute, so 3 parts make 10 seconds.
  std::int64_t seconds = floor_div(m.parts * 10, 3);
  // The parts are counted on the UTC+02:00 clock, so two hours come off to reach UTC.
  m.instant = std::chrono::sys_seconds{std::chrono::seconds{seconds}} - MOLAD_CLOCK_OFFSET;
  return m;
}

}  // namespace hebcal
