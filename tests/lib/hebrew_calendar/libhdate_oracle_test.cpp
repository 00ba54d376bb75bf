// Cross-check against Debian's libhdate when it is installed (test only; skipped otherwise).
#include "lib/hebrew_calendar/observances.h"
#include "lib/hebrew_calendar/readings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#ifdef HALVORO_HAVE_LIBHDATE
#include <hdate.h>
#endif

namespace hebcal {
namespace {

using namespace date::literals;

#ifdef HALVORO_HAVE_LIBHDATE

// libhdate wants day, month and year as plain ints in that order. The day and month of a
// year_month_day convert to unsigned, hence the double casts.
hdate_struct oracle_at(date::sys_days day) {
  date::year_month_day ymd{day};
  hdate_struct h{};
  hdate_set_gdate(&h, int(unsigned(ymd.day())), int(unsigned(ymd.month())), int(ymd.year()));
  return h;
}

// libhdate numbers months Tishrei = 1 ... Elul = 12, Adar I = 13, Adar II = 14.
Month oracle_month(int m) {
  // The order is libhdate's, with both leap-year Adars at the end, and not the order of the year.
  // The caller must pass 1 to 14, as the index is not checked: 13 gives months[12], Adar I.
  constexpr Month months[] = {Month::tishrei, Month::cheshvan, Month::kislev, Month::teves, Month::shvat,
                              Month::adar,    Month::nissan,   Month::iyar,   Month::sivan, Month::tammuz,
                              Month::av,      Month::elul,     Month::adar_1, Month::adar_2};
  return months[m - 1];
}

// libhdate numbers portions 1 = Bereshit ... 51 Nitzavim, 52 Vayelech, 53 Haazinu, 55-61 joined.
std::optional<Parsha> oracle_parsha(int p) {
  // Both numbers count as a Sabbath without a weekly portion, so our readings must have no entry
  // for that day either.
  if (p == 0 || p == 54) return std::nullopt;
  if (p == 52) return Parsha::vayelech;
  if (p == 53) return Parsha::haazinu;
  constexpr Parsha joined[] = {Parsha::vayakhel_pekudei, Parsha::tazria_metzora, Parsha::acharei_mos_kedoshim,
                               Parsha::behar_bechukosai, Parsha::chukas_balak,   Parsha::matos_masei,
                               Parsha::nitzavim_vayelech};
  // 55 is the first joined pair, joined[0], and 61 the last, joined[6].
  if (p >= 55) return joined[p - 55];
  // Singles in order, stepping over the joined entries of our own order.
  int single = 0;
  for (int e = static_cast<int>(Parsha::bereshis); e < PARSHA_COUNT; ++e) {
    auto candidate = static_cast<Parsha>(e);
    if (std::find(std::begin(joined), std::end(joined), candidate) != std::end(joined)) continue;
    // The number is compared after counting a single portion, so 1 stops at bereshis. Joined
    // entries are skipped before this line and use up no number.
    if (++single == p) return candidate;
  }
  return std::nullopt;
}

// An independent implementation can expose a mistake that from_civil and to_civil share and that a
// round trip would not show.
TEST(LibhdateOracle, Conversions) {
  for (date::sys_days day = 1900_y / 1 / 1; day <= date::sys_days{2200_y / 12 / 31}; day += date::days{1}) {
    hdate_struct h = oracle_at(day);
    HebrewDate expected{hdate_get_hyear(&h), oracle_month(hdate_get_hmonth(&h)), hdate_get_hday(&h)};
    ASSERT_EQ(from_civil(day), expected) << date::format("%F", day);
  }
}

TEST(LibhdateOracle, WeeklyPortions) {
  for (int year = 5661; year <= 5960; ++year) {
    for (auto reckoning : {Reckoning::diaspora, Reckoning::israel}) {
      auto readings = year_readings(year, reckoning);
      // Steps to the first Sabbath on or after the new year, with Saturday as weekday 6. 5786
      // starts on a Tuesday, weekday 2, so (6 - 2 + 7) % 7 = 4 days are added; a new year on a
      // Sabbath adds 0. The end is exclusive, which leaves the next new year to the next round.
      for (auto day = new_year(year) + date::days{(6 - weekday_of(new_year(year)) + 7) % 7};
           day < new_year(year + 1); day += date::days{7}) {
        hdate_struct h = oracle_at(day);
        auto expected = oracle_parsha(hdate_get_parasha(&h, reckoning == Reckoning::diaspora ? 1 : 0));
        // Stays empty when no reading is listed for the day, so a Sabbath without a portion is
        // compared too.
        std::optional<Parsha> got;
        for (const auto& r : readings)
          if (r.day == day) got = r.parsha;
        ASSERT_EQ(got, expected) << date::format("%F", day) << (reckoning == Reckoning::israel ? " israel" : " diaspora");
      }
    }
  }
}

// libhdate gives one day's holiday as a number (hdate_get_holyday_string names them); those that
// are ours, as the festival day or the weekday observance we list for that date.
struct OracleHoliday {
  int code;
  // Each row fills exactly one of these two. The check below dereferences observance whenever
  // festival is empty, so a new row must keep to this.
  std::optional<Festival> festival;
  std::optional<Observance> observance;
};
// A code without a row, such as 17 or 19, matches nothing here, so on such a day none of the
// listed festivals or observances may appear in our calendar.
constexpr OracleHoliday ORACLE_HOLIDAYS[] = {
    {1, Festival::rosh_hashana_1, {}},        {2, Festival::rosh_hashana_2, {}},
    {3, {}, Observance::fast_of_gedaliah},    {4, Festival::yom_kippur, {}},
    {5, Festival::sukkos_1, {}},              {31, Festival::sukkos_2, {}},
    {6, Festival::chol_hamoed_sukkos, {}},    {7, Festival::hoshana_rabba, {}},
    {27, Festival::shemini_atzeres, {}},      {8, Festival::simchas_torah, {}},
    {9, {}, Observance::chanukah},            {10, {}, Observance::tenth_of_teves},
    {11, {}, Observance::tu_bishvat},         {12, {}, Observance::fast_of_esther},
    {13, {}, Observance::purim},              {14, {}, Observance::shushan_purim},
    {15, Festival::pesach_1, {}},             {32, Festival::pesach_2, {}},
    {16, Festival::chol_hamoed_pesach, {}},   {28, Festival::pesach_7, {}},
    {29, Festival::pesach_8, {}},             {18, {}, Observance::lag_baomer},
    {20, Festival::shavuos_1, {}},            {30, Festival::shavuos_2, {}},
    {21, {}, Observance::seventeenth_of_tammuz}, {22, {}, Observance::tisha_bav},
    {23, {}, Observance::tu_bav},
};

TEST(LibhdateOracle, FestivalDaysAndFasts) {
  for (auto reckoning : {Reckoning::diaspora, Reckoning::israel}) {
    const int diaspora = reckoning == Reckoning::diaspora ? 1 : 0;
    // No day in the range falls in year 0, so the first pass builds a calendar.
    int calendar_year = 0;
    std::vector<CalendarEntry> calendar;
    for (date::sys_days day = 1900_y / 1 / 1; day <= date::sys_days{2200_y / 12 / 31}; day += date::days{1}) {
      hdate_struct h = oracle_at(day);
      const int code = hdate_get_holyday(&h, diaspora);
      const HebrewDate hebrew = from_civil(day);
      // The calendar covers a whole Hebrew year and is rebuilt only when that year changes, not
      // for each of the roughly 110,000 days.
      if (hebrew.year != calendar_year) {
        calendar_year = hebrew.year;
        calendar = year_calendar(calendar_year, reckoning);
      }
      std::vector<CalendarEntry> entries;
      std::copy_if(calendar.begin(), calendar.end(), std::back_inserter(entries),
                   [&](const CalendarEntry& e) { return e.date == hebrew; });
      // In Israel Shemini Atzeres is also Simchas Torah; libhdate names the day once.
      const bool israel_shemini_atzeres = !diaspora && code == 27;
      // All rows are tried on each day, not just the one libhdate names, so an extra entry of ours
      // fails as surely as a missing one.
      for (const OracleHoliday& holiday : ORACLE_HOLIDAYS) {
        // is_festival tells which of the entry's two fields counts, so it is tested before either
        // is compared.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const CalendarEntry& e) {
          return holiday.festival ? e.is_festival && e.festival == *holiday.festival
                                  : !e.is_festival && e.observance == *holiday.observance;
        });
        // In Israel code 27 makes two rows expected, 27 and 8. In the diaspora the two holidays
        // fall on separate days and each code stands for itself.
        const bool expected = code == holiday.code || (israel_shemini_atzeres && holiday.code == 8);
        ASSERT_EQ(listed, expected) << date::format("%F", day) << (diaspora ? " diaspora" : " israel") << ": "
                                    << hdate_get_holyday_string(holiday.code, 0);
      }
    }
  }
}

#else

// Keeps the suite visible as skipped in builds without the library, where it would otherwise
// vanish unnoticed.
TEST(LibhdateOracle, NotInstalled) { GTEST_SKIP() << "libhdate is not installed"; }

#endif

}  // namespace
}  // namespace hebcal
