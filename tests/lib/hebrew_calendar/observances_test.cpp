/*
 * Holds the calendar of fasts, festivals and other marked days to known dates, under both
 * reckonings. Queries come in two shapes: year_calendar lists a whole year, which helpers search
 * for one observance, and entries_on lists a single Hebrew date. Festivals and observances share
 * one entry type, so each helper looks at is_festival before it trusts the festival or observance
 * field. The last suite keeps references returned by year_calendar_of and year_readings_of while
 * other years are asked for, then checks that their contents have not moved or changed.
 */
#include "lib/hebrew_calendar/observances.h"
#include "lib/hebrew_calendar/readings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hebcal {
namespace {

using namespace date::literals;
using M = Month;
using O = Observance;
using F = Festival;

// Gives the civil day of the first matching entry, so an observance of several days yields its
// first. When there is none, the failure is recorded without ending the test, and the default day
// returned is 1970-01-01, which matches no row of the table below.
date::sys_days day_of(int year, O observance, Reckoning r = Reckoning::diaspora) {
  for (const auto& e : year_calendar(year, r))
    if (!e.is_festival && e.observance == observance) return to_civil(e.date);
  ADD_FAILURE() << "no entry";
  return {};
}

TEST(Observances, FastsMovedOffShabbat) {
  struct Case {
    int year;
    O fast;
    date::sys_days day;
  };
  // Four of the fasts have one year in which they move and one in which they keep their date.
  // Esther's is the one that moves back: the day after 13 Adar is Purim, so it cannot slip to
  // Sunday like the others. The tenth of Teves has two years in place.
  const Case cases[] = {
      {5785, O::fast_of_gedaliah, 2024_y / 10 / 6},       // 3 Tishrei on Shabbat: Sunday
      {5786, O::fast_of_gedaliah, 2025_y / 9 / 25},       // Thursday, in place
      {5784, O::fast_of_esther, 2024_y / 3 / 21},         // 13 Adar II on Shabbat: Thursday 11th
      {5785, O::fast_of_esther, 2025_y / 3 / 13},
      {5782, O::tisha_bav, 2022_y / 8 / 7},               // 9 Av on Shabbat: Sunday
      {5786, O::tisha_bav, 2026_y / 7 / 23},
      {5782, O::seventeenth_of_tammuz, 2022_y / 7 / 17},  // 17 Tammuz on Shabbat: Sunday
      {5785, O::seventeenth_of_tammuz, 2025_y / 7 / 13},
      {5786, O::tenth_of_teves, 2025_y / 12 / 30},
      {5785, O::tenth_of_teves, 2025_y / 1 / 10},         // a Friday stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " " << int(c.fast));
    EXPECT_EQ(day_of(c.year, c.fast), c.day);
    EXPECT_TRUE(is_fast(c.fast));
  }
  // Without these two a function that answered true for everything would pass the loop above.
  EXPECT_FALSE(is_fast(O::purim));
  EXPECT_FALSE(is_fast(O::chanukah));
}

TEST(Observances, ChanukahFollowsKislevLength) {
  auto last_day = [](int year) {
    std::vector<HebrewDate> days;
    for (const auto& e : year_calendar(year, Reckoning::diaspora))
      if (!e.is_festival && e.observance == O::chanukah) days.push_back(e.date);
    // An ASSERT would expand to a plain return, which a lambda returning a date cannot contain.
    EXPECT_EQ(days.size(), 8u);
    return days.back();
  };
  // Counting eight days from 25 Kislev: 25 to 30 makes six, leaving 1 and 2 Teves; a Kislev of 29
  // days holds five, so the eighth falls on 3 Teves. The extra parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(last_day(5786), (HebrewDate{5786, M::teves, 2}));  // 30-day Kislev
  EXPECT_EQ(last_day(5781), (HebrewDate{5781, M::teves, 3}));  // 29-day Kislev
  auto on = entries_on({5786, M::kislev, 25}, Reckoning::diaspora);
  ASSERT_EQ(on.size(), 1u);
  // The days of Chanukah are numbered from 1, not from 0.
  EXPECT_EQ(on[0].chanukah_day, 1);
}

TEST(Observances, IsraelAndDiasporaFestivalDays) {
  auto festivals_on = [](HebrewDate d, Reckoning r) {
    std::vector<F> out;
    for (const auto& e : entries_on(d, r))
      if (e.is_festival) out.push_back(e.festival);
    return out;
  };
  using V = std::vector<F>;
  const auto D = Reckoning::diaspora;
  const auto I = Reckoning::israel;
  // Whole vectors are compared, so a surplus festival on the date fails as surely as a missing
  // one.
  EXPECT_EQ(festivals_on({5786, M::tishrei, 16}, D), V{F::sukkos_2});
  EXPECT_EQ(festivals_on({5786, M::tishrei, 16}, I), V{F::chol_hamoed_sukkos});
  // In Israel both names fall on 22 Tishrei, and the comparison fixes their order; the diaspora
  // has Simchas Torah on the 23rd.
  EXPECT_EQ(festivals_on({5786, M::tishrei, 22}, I), (V{F::shemini_atzeres, F::simchas_torah}));
  EXPECT_EQ(festivals_on({5786, M::tishrei, 23}, D), V{F::simchas_torah});
  EXPECT_EQ(festivals_on({5786, M::tishrei, 23}, I), V{});
  EXPECT_EQ(festivals_on({5786, M::nissan, 22}, D), V{F::pesach_8});
  EXPECT_EQ(festivals_on({5786, M::nissan, 22}, I), V{});
  EXPECT_EQ(festivals_on({5786, M::sivan, 7}, D), V{F::shavuos_2});
  EXPECT_EQ(festivals_on({5786, M::sivan, 7}, I), V{});
  EXPECT_EQ(festivals_on({5786, M::tishrei, 21}, D), V{F::hoshana_rabba});

  // Isru Chag by each reckoning, and festival days listed before observances on one date.
  auto isru = [](HebrewDate d, Reckoning r) {
    auto on = entries_on(d, r);
    return std::any_of(on.begin(), on.end(), [](auto& e) { return !e.is_festival && e.observance == O::isru_chag; });
  };
  // Pesach ends on 21 Nissan in Israel and on the 22nd in the diaspora, so the day after it is the
  // 22nd or the 23rd.
  EXPECT_TRUE(isru({5786, M::nissan, 22}, I));
  EXPECT_TRUE(isru({5786, M::nissan, 23}, D));
  EXPECT_FALSE(isru({5786, M::nissan, 22}, D));
  EXPECT_TRUE(isru({5786, M::sivan, 8}, D));  // Shavuos: the diaspora's Isru Chag follows its second day
  EXPECT_FALSE(isru({5786, M::sivan, 7}, D));
  EXPECT_TRUE(isru({5786, M::sivan, 7}, I));
  auto shavuos = entries_on({5786, M::sivan, 6}, D);
  ASSERT_EQ(shavuos.size(), 2u);
  EXPECT_TRUE(shavuos[0].is_festival);
  EXPECT_EQ(shavuos[1].observance, O::days_of_sivan);
}

TEST(Observances, FurtherDaysAndRoshChodesh) {
  auto has = [](HebrewDate d, O o) {
    auto on = entries_on(d, Reckoning::diaspora);
    return std::any_of(on.begin(), on.end(), [o](auto& e) { return !e.is_festival && e.observance == o; });
  };
  EXPECT_TRUE(has({5786, M::shvat, 15}, O::tu_bishvat));
  // 5787 is a leap year: Purim itself belongs to Adar II, and the first Adar has only the minor
  // days. 5786 has a single Adar.
  EXPECT_TRUE(has({5787, M::adar_1, 14}, O::purim_katan));
  EXPECT_TRUE(has({5787, M::adar_1, 15}, O::shushan_purim_katan));
  EXPECT_TRUE(has({5787, M::adar_2, 14}, O::purim));
  EXPECT_TRUE(has({5786, M::adar, 15}, O::shushan_purim));
  EXPECT_TRUE(has({5786, M::iyar, 14}, O::pesach_sheni));
  EXPECT_TRUE(has({5786, M::iyar, 18}, O::lag_baomer));
  EXPECT_TRUE(has({5786, M::av, 15}, O::tu_bav));
  EXPECT_TRUE(has({5786, M::tishrei, 12}, O::days_before_sukkos));
  EXPECT_TRUE(has({5786, M::sivan, 12}, O::days_of_sivan));
  EXPECT_FALSE(has({5786, M::sivan, 13}, O::days_of_sivan));
  // A month of 30 days gives the next one two days of Rosh Chodesh, its own 30th and the 1st after
  // it. Kislev has 30 days in 5786, hence both of these.
  EXPECT_TRUE(has({5786, M::kislev, 30}, O::rosh_chodesh));
  EXPECT_TRUE(has({5786, M::teves, 1}, O::rosh_chodesh));
  EXPECT_TRUE(has({5786, M::shvat, 1}, O::rosh_chodesh));
  EXPECT_FALSE(has({5786, M::teves, 29}, O::rosh_chodesh));  // Teves has 29 days
  EXPECT_FALSE(has({5786, M::tishrei, 1}, O::rosh_chodesh));  // Rosh Hashana
  EXPECT_TRUE(has({5786, M::elul, 1}, O::rosh_chodesh));
  // Every entry of a year lies on a date the year has, in order.
  for (auto r : {Reckoning::diaspora, Reckoning::israel}) {
    auto all = year_calendar(5787, r);
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(make_date(all[i].date.year, all[i].date.month, all[i].date.day).has_value());
      // Equal days are allowed, since one date can hold several entries.
      if (i > 0) { EXPECT_LE(to_civil(all[i - 1].date), to_civil(all[i].date)); }
    }
  }
  EXPECT_TRUE(year_calendar(0, Reckoning::israel).empty());
}

}  // namespace
}  // namespace hebcal

// The kept lists of a thread: a list held by a caller survives the next few years asked for
// (the board holds one year while it looks into the next), and each is the year's own list.
TEST(YearMemo, AHeldListSurvivesOtherYearsAndEachMatchesItsYear) {
  const auto& held = hebcal::year_calendar_of(5787, hebcal::Reckoning::diaspora);
  // A copy by value is the yardstick: if the storage behind the reference were reused for another
  // year, only a separate copy could show it.
  const std::vector<hebcal::CalendarEntry> copy = held;
  // 5787 + 2 is 5789 again, so the last round asks for a year that was just served.
  for (int year : {5788, 5789, 5787 + 2})
    EXPECT_EQ(hebcal::year_calendar_of(year, hebcal::Reckoning::diaspora),
              hebcal::year_calendar(year, hebcal::Reckoning::diaspora));
  // The same year under the other reckoning must come back as its own list.
  EXPECT_EQ(hebcal::year_calendar_of(5789, hebcal::Reckoning::israel),
            hebcal::year_calendar(5789, hebcal::Reckoning::israel));
  EXPECT_EQ(held, copy);

  const auto& readings = hebcal::year_readings_of(5787, hebcal::Reckoning::israel);
  const std::vector<hebcal::Reading> kept = readings;
  for (int year : {5789, 5791, 5788}) (void)hebcal::year_readings_of(year, hebcal::Reckoning::israel);
  EXPECT_EQ(readings.size(), kept.size());
  // Comparing days is enough here, as no two years share a Shabbat.
  EXPECT_TRUE(std::equal(readings.begin(), readings.end(), kept.begin(),
                         [](const auto& a, const auto& b) { return a.day == b.day; }));
}
