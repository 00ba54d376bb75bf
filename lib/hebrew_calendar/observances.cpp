/*
 * Builds the list of festivals and observances of one Hebrew year, with the diaspora's extra
 * festival days or without them. build_year_calendar adds entries through a Builder, group by
 * group, and then sorts them into date order. year_calendar_of goes through a per-thread memo, and
 * year_calendar and entries_on both read from it. One date may carry several entries, so callers
 * must not expect a single one.
 */
#include "lib/hebrew_calendar/observances.h"
#include "lib/hebrew_calendar/year_memo.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace hebcal {
namespace {

struct Builder {
  int year;
  std::vector<CalendarEntry> entries;

  HebrewDate at(Month month, int day) const { return HebrewDate{year, month, day}; }
  int weekday(Month month, int day) const { return weekday_of(to_civil(at(month, day))); }

  void festival(Month month, int day, Festival f) {
    CalendarEntry e;
    e.date = at(month, day);
    e.is_festival = true;
    e.festival = f;
    entries.push_back(e);
  }
  // chanukah_day is 1 to 8 for Chanukah and 0 for everything else.
  void observance(const HebrewDate& date, Observance o, int chanukah_day = 0) {
    CalendarEntry e;
    e.date = date;
    e.observance = o;
    e.chanukah_day = chanukah_day;
    entries.push_back(e);
  }
  void observance(Month month, int day, Observance o) { observance(at(month, day), o); }

  // A fast that falls on Shabbat moves to Sunday.
  void fast_moved_to_sunday(Month month, int day, Observance o) {
    // 9 Av on Shabbat becomes 10 Av. The days passed in are 3, 9 and 17, so day + 1 stays within
    // the month.
    observance(month, weekday(month, day) == SATURDAY ? day + 1 : day, o);
  }
};

}  // namespace

// Yom Kippur is recorded as a Festival, so it is not answered for here.
bool is_fast(Observance observance) {
  switch (observance) {
    case Observance::fast_of_gedaliah:
    case Observance::tenth_of_teves:
    case Observance::fast_of_esther:
    case Observance::seventeenth_of_tammuz:
    case Observance::tisha_bav: return true;
    default: return false;
  }
}

namespace {

std::vector<CalendarEntry> build_year_calendar(int year, Reckoning reckoning) {
  if (year < MIN_YEAR || year > MAX_YEAR) return {};
  const bool diaspora = reckoning == Reckoning::diaspora;
  const bool leap = is_leap_year(year);
  // In a 13-month year Purim and the Fast of Esther belong to Adar II, and the katan days go to
  // Adar I.
  const Month adar = leap ? Month::adar_2 : Month::adar;
  Builder b{year, {}};
  b.entries.reserve(80);

  // Tishrei.
  b.festival(Month::tishrei, 1, Festival::rosh_hashana_1);
  b.festival(Month::tishrei, 2, Festival::rosh_hashana_2);
  b.festival(Month::tishrei, 10, Festival::yom_kippur);
  b.festival(Month::tishrei, 15, Festival::sukkos_1);
  if (diaspora) b.festival(Month::tishrei, 16, Festival::sukkos_2);
  // The second festival day of the diaspora takes 16 Tishrei, so the intermediate days are 17 to
  // 20 there and 16 to 20 otherwise.
  for (int d = diaspora ? 17 : 16; d <= 20; ++d) b.festival(Month::tishrei, d, Festival::chol_hamoed_sukkos);
  b.festival(Month::tishrei, 21, Festival::hoshana_rabba);
  b.festival(Month::tishrei, 22, Festival::shemini_atzeres);
  // Outside the diaspora reckoning 22 Tishrei carries both Shemini Atzeres and Simchas Torah.
  b.festival(Month::tishrei, diaspora ? 23 : 22, Festival::simchas_torah);
  b.fast_moved_to_sunday(Month::tishrei, 3, Observance::fast_of_gedaliah);
  for (int d = 11; d <= 14; ++d) b.observance(Month::tishrei, d, Observance::days_before_sukkos);
  b.observance(Month::tishrei, diaspora ? 24 : 23, Observance::isru_chag);

  // Rosh Chodesh of every month but Tishrei: day 30 of the month before (when it has one) and day 1.
  for (std::optional<Month> m = Month::tishrei; m; m = next_month_in_year(year, *m)) {
    auto next = next_month_in_year(year, *m);
    // Elul has no next month within the year, so the walk ends without marking the following 1
    // Tishrei.
    if (!next) break;
    if (month_length(year, *m) == 30) b.observance(*m, 30, Observance::rosh_chodesh);
    b.observance(*next, 1, Observance::rosh_chodesh);
  }

  // Chanukah: eight days from 25 Kislev, into Teves by Kislev's length.
  int kislev_days = month_length(year, Month::kislev);
  for (int i = 0; i < 8; ++i) {
    int day = 25 + i;
    // With 30 days in Kislev, days 1 to 6 fall on 25 to 30 Kislev and days 7 and 8 on 1 and 2
    // Teves; with 29, three days fall in Teves.
    HebrewDate date = day <= kislev_days ? b.at(Month::kislev, day) : b.at(Month::teves, day - kislev_days);
    b.observance(date, Observance::chanukah, i + 1);
  }
  // Needs no Shabbat rule: the postponements of Rosh Hashana keep 10 Teves off Shabbat.
  b.observance(Month::teves, 10, Observance::tenth_of_teves);
  b.observance(Month::shvat, 15, Observance::tu_bishvat);

  if (leap) {
    b.observance(Month::adar_1, 14, Observance::purim_katan);
    b.observance(Month::adar_1, 15, Observance::shushan_purim_katan);
  }
  // The Fast of Esther falling on Shabbat is brought forward to Thursday.
  b.observance(adar, b.weekday(adar, 13) == SATURDAY ? 11 : 13, Observance::fast_of_esther);
  b.observance(adar, 14, Observance::purim);
  b.observance(adar, 15, Observance::shushan_purim);

  // Nissan.
  b.festival(Month::nissan, 15, Festival::pesach_1);
  if (diaspora) b.festival(Month::nissan, 16, Festival::pesach_2);
  for (int d = diaspora ? 17 : 16; d <= 20; ++d) b.festival(Month::nissan, d, Festival::chol_hamoed_pesach);
  b.festival(Month::nissan, 21, Festival::pesach_7);
  if (diaspora) b.festival(Month::nissan, 22, Festival::pesach_8);
  b.observance(Month::nissan, diaspora ? 23 : 22, Observance::isru_chag);

  b.observance(Month::iyar, 14, Observance::pesach_sheni);
  b.observance(Month::iyar, 18, Observance::lag_baomer);

  b.festival(Month::sivan, 6, Festival::shavuos_1);
  if (diaspora) b.festival(Month::sivan, 7, Festival::shavuos_2);
  for (int d = 1; d <= 12; ++d) b.observance(Month::sivan, d, Observance::days_of_sivan);
  b.observance(Month::sivan, diaspora ? 8 : 7, Observance::isru_chag);

  b.fast_moved_to_sunday(Month::tammuz, 17, Observance::seventeenth_of_tammuz);
  b.fast_moved_to_sunday(Month::av, 9, Observance::tisha_bav);
  b.observance(Month::av, 15, Observance::tu_bav);

  // The month enum runs in year order (Adar and Adar I/II never share a year).
  auto key = [](const CalendarEntry& e) {
    // Festivals sort before observances of the same day, so 6 Sivan gives Shavuos first and then
    // its days_of_sivan entry. Enum order settles the rest.
    return std::tuple{static_cast<int>(e.date.month), e.date.day, e.is_festival ? 0 : 1,
                      e.is_festival ? static_cast<int>(e.festival) : static_cast<int>(e.observance)};
  };
  std::stable_sort(b.entries.begin(), b.entries.end(),
                   [&](const CalendarEntry& l, const CalendarEntry& r) { return key(l) < key(r); });
  // entries is a member, not a local variable, so a plain return would copy the vector.
  return std::move(b.entries);
}

}  // namespace

const std::vector<CalendarEntry>& year_calendar_of(int year, Reckoning reckoning) {
  thread_local YearMemo<std::vector<CalendarEntry>> memo;
  return memo.get(year, reckoning, build_year_calendar);
}

std::vector<CalendarEntry> year_calendar(int year, Reckoning reckoning) { return year_calendar_of(year, reckoning); }

// A day without entries, or a date the year does not have, gives an empty list; otherwise the
// calendar's order is kept.
std::vector<CalendarEntry> entries_on(const HebrewDate& date, Reckoning reckoning) {
  std::vector<CalendarEntry> out;
  for (const auto& e : year_calendar_of(date.year, reckoning))
    if (e.date == date) out.push_back(e);
  return out;
}

}  // namespace hebcal
