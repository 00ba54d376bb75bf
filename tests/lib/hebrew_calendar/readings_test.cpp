/*
 * Checks which weekly portion and which special reading each Shabbat gets, in the diaspora and in
 * Israel. One test compares a complete year entry by entry, a second looks up chosen weeks of
 * other year types, and a third holds a long run of years to counting rules that need no table.
 * The tables are rows of Week with both reckonings side by side; expected_for turns them into the
 * form year_readings returns, while the chosen weeks go through reading_on. The third test takes
 * its festival days from year_calendar, so readings and calendar are also held against each other.
 */
#include "lib/hebrew_calendar/readings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hebcal {
namespace {

using namespace date::literals;
using P = Parsha;
using S = SpecialReading;
using OP = std::optional<Parsha>;
using OS = std::optional<SpecialReading>;
constexpr auto D = Reckoning::diaspora;
constexpr auto I = Reckoning::israel;

// One Shabbat as both reckonings see it. An empty portion means that a festival day displaces the
// weekly one there. The special reading has a single field because it does not differ between the
// two, and its default lets a row leave it out.
struct Week {
  date::sys_days day;
  OP diaspora;
  OP israel;
  OS special = std::nullopt;
};

// Builds the list one reckoning should give, in the order of the rows. Weeks where nothing is read
// are dropped, because year_readings has no entry for them: the row of 23 May 2026 yields nothing
// for the diaspora and a Naso entry for Israel.
std::vector<Reading> expected_for(const std::vector<Week>& weeks, Reckoning r) {
  std::vector<Reading> out;
  for (const auto& w : weeks) {
    OP p = r == D ? w.diaspora : w.israel;
    // A special reading alone is enough to keep the week.
    if (p || w.special) out.push_back({w.day, from_civil(w.day), p, w.special});
  }
  return out;
}

// A regular year from Tuesday to Saturday, Pesach on Thursday: the second day of Shavuos falls on
// Shabbat, so Israel reads Naso a week early and the diaspora catches up with Chukas-Balak.
TEST(Readings, WholeRegularYear5786) {
  // All 50 Shabbatot of the year are here, festival weeks included. Three are empty for the
  // diaspora and two for Israel, which leaves 47 and 48 readings. From 23 May the columns run a
  // week apart, until the joined portion of 27 June brings both to Pinchas on 4 July.
  const std::vector<Week> weeks = {
      {2025_y / 9 / 27, P::vayelech, P::vayelech},
      {2025_y / 10 / 4, P::haazinu, P::haazinu},
      {2025_y / 10 / 11, {}, {}},  // Chol HaMoed Sukkos
      {2025_y / 10 / 18, P::bereshis, P::bereshis},
      {2025_y / 10 / 25, P::noach, P::noach},
      {2025_y / 11 / 1, P::lech_lecha, P::lech_lecha},
      {2025_y / 11 / 8, P::vayera, P::vayera},
      {2025_y / 11 / 15, P::chayei_sarah, P::chayei_sarah},
      {2025_y / 11 / 22, P::toldos, P::toldos},
      {2025_y / 11 / 29, P::vayetzei, P::vayetzei},
      {2025_y / 12 / 6, P::vayishlach, P::vayishlach},
      {2025_y / 12 / 13, P::vayeshev, P::vayeshev},
      {2025_y / 12 / 20, P::miketz, P::miketz},
      {2025_y / 12 / 27, P::vayigash, P::vayigash},
      {2026_y / 1 / 3, P::vayechi, P::vayechi},
      {2026_y / 1 / 10, P::shemos, P::shemos},
      {2026_y / 1 / 17, P::vaera, P::vaera},
      {2026_y / 1 / 24, P::bo, P::bo},
      {2026_y / 1 / 31, P::beshalach, P::beshalach},
      {2026_y / 2 / 7, P::yisro, P::yisro},
      {2026_y / 2 / 14, P::mishpatim, P::mishpatim, S::shekalim},
      {2026_y / 2 / 21, P::terumah, P::terumah},
      {2026_y / 2 / 28, P::tetzaveh, P::tetzaveh, S::zachor},
      {2026_y / 3 / 7, P::ki_sisa, P::ki_sisa, S::parah},
      {2026_y / 3 / 14, P::vayakhel_pekudei, P::vayakhel_pekudei, S::hachodesh},
      {2026_y / 3 / 21, P::vayikra, P::vayikra},
      {2026_y / 3 / 28, P::tzav, P::tzav},
      {2026_y / 4 / 4, {}, {}},  // Chol HaMoed Pesach
      {2026_y / 4 / 11, P::shemini, P::shemini},
      {2026_y / 4 / 18, P::tazria_metzora, P::tazria_metzora},
      {2026_y / 4 / 25, P::acharei_mos_kedoshim, P::acharei_mos_kedoshim},
      {2026_y / 5 / 2, P::emor, P::emor},
      {2026_y / 5 / 9, P::behar_bechukosai, P::behar_bechukosai},
      {2026_y / 5 / 16, P::bamidbar, P::bamidbar},
      {2026_y / 5 / 23, {}, P::naso},  // second day of Shavuos in the diaspora
      {2026_y / 5 / 30, P::naso, P::behaaloscha},
      {2026_y / 6 / 6, P::behaaloscha, P::shelach},
      {2026_y / 6 / 13, P::shelach, P::korach},
      {2026_y / 6 / 20, P::korach, P::chukas},
      {2026_y / 6 / 27, P::chukas_balak, P::balak},
      {2026_y / 7 / 4, P::pinchas, P::pinchas},
      {2026_y / 7 / 11, P::matos_masei, P::matos_masei},
      {2026_y / 7 / 18, P::devarim, P::devarim},
      {2026_y / 7 / 25, P::vaeschanan, P::vaeschanan},
      {2026_y / 8 / 1, P::eikev, P::eikev},
      {2026_y / 8 / 8, P::reeh, P::reeh},
      {2026_y / 8 / 15, P::shoftim, P::shoftim},
      {2026_y / 8 / 22, P::ki_seitzei, P::ki_seitzei},
      {2026_y / 8 / 29, P::ki_savo, P::ki_savo},
      {2026_y / 9 / 5, P::nitzavim_vayelech, P::nitzavim_vayelech},  // 5787 begins on Shabbat
  };
  // The lists are compared whole, so a missing, surplus or misplaced reading fails, and so does a
  // wrong Hebrew date in an entry.
  EXPECT_EQ(year_readings(5786, D), expected_for(weeks, D));
  EXPECT_EQ(year_readings(5786, I), expected_for(weeks, I));
}

// Selected weeks of the other year types.
TEST(Readings, OtherYearTypes) {
  struct Case {
    int year;
    Week week;
  };
  // The weeks are picked where the shape of a year shows: pairs read apart or together, the four
  // special readings, and Shabbatot on which the two reckonings differ. In 5782 Israel reads Matos
  // on 23 July and Masei on the 30th, the day the diaspora reads both, so that 6 August is Devarim
  // for each.
  const Case cases[] = {
      // 5784: leap, Saturday to Tuesday.
      {5784, {2023_y / 9 / 23, P::haazinu, P::haazinu}},
      {5784, {2023_y / 10 / 7, {}, {}}},  // Shemini Atzeres
      {5784, {2023_y / 10 / 14, P::bereshis, P::bereshis}},
      {5784, {2024_y / 3 / 9, P::vayakhel, P::vayakhel, S::shekalim}},
      {5784, {2024_y / 3 / 16, P::pekudei, P::pekudei}},
      {5784, {2024_y / 3 / 23, P::vayikra, P::vayikra, S::zachor}},
      {5784, {2024_y / 3 / 30, P::tzav, P::tzav, S::parah}},
      {5784, {2024_y / 4 / 6, P::shemini, P::shemini, S::hachodesh}},
      {5784, {2024_y / 4 / 13, P::tazria, P::tazria}},
      {5784, {2024_y / 4 / 20, P::metzora, P::metzora}},
      {5784, {2024_y / 5 / 4, P::acharei_mos, P::acharei_mos}},
      {5784, {2024_y / 6 / 1, P::bechukosai, P::bechukosai}},
      {5784, {2024_y / 6 / 8, P::bamidbar, P::bamidbar}},
      {5784, {2024_y / 7 / 13, P::chukas, P::chukas}},
      {5784, {2024_y / 8 / 3, P::matos_masei, P::matos_masei}},
      {5784, {2024_y / 9 / 28, P::nitzavim_vayelech, P::nitzavim_vayelech}},
      // 5785: regular, Thursday, 355 days: Vayakhel and Pekudei apart.
      {5785, {2024_y / 10 / 5, P::haazinu, P::haazinu}},
      {5785, {2024_y / 10 / 26, P::bereshis, P::bereshis}},
      {5785, {2025_y / 3 / 1, P::terumah, P::terumah, S::shekalim}},
      {5785, {2025_y / 3 / 8, P::tetzaveh, P::tetzaveh, S::zachor}},
      {5785, {2025_y / 3 / 22, P::vayakhel, P::vayakhel, S::parah}},
      {5785, {2025_y / 3 / 29, P::pekudei, P::pekudei, S::hachodesh}},
      {5785, {2025_y / 4 / 12, P::tzav, P::tzav}},
      {5785, {2025_y / 9 / 20, P::nitzavim, P::nitzavim}},  // Vayelech waits for 5786
      // 5782: leap with Pesach on Shabbat: Israel a week ahead until Matos and Masei.
      {5782, {2022_y / 4 / 9, P::metzora, P::metzora}},
      {5782, {2022_y / 4 / 23, {}, P::acharei_mos}},
      {5782, {2022_y / 4 / 30, P::acharei_mos, P::kedoshim}},
      {5782, {2022_y / 6 / 4, P::bamidbar, P::naso}},
      {5782, {2022_y / 7 / 23, P::pinchas, P::matos}},
      {5782, {2022_y / 7 / 30, P::matos_masei, P::masei}},
      {5782, {2022_y / 8 / 6, P::devarim, P::devarim}},  // 9 Av on Shabbat
      // 5778: regular with Pesach on Shabbat: Israel ahead until Behar and Bechukosai.
      {5778, {2017_y / 9 / 23, P::haazinu, P::haazinu}},
      {5778, {2018_y / 4 / 7, {}, P::shemini}},
      {5778, {2018_y / 4 / 14, P::shemini, P::tazria_metzora}},
      {5778, {2018_y / 5 / 5, P::emor, P::behar}},
      {5778, {2018_y / 5 / 12, P::behar_bechukosai, P::bechukosai}},
      {5778, {2018_y / 5 / 19, P::bamidbar, P::bamidbar}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(date::format("%F", c.week.day));
    for (auto r : {D, I}) {
      auto got = reading_on(from_civil(c.week.day), r);
      OP want = r == D ? c.week.diaspora : c.week.israel;
      // A week without any reading must give no value at all, not a reading with an empty portion.
      // The continue is needed because the checks below demand a value.
      if (!want && !c.week.special) {
        EXPECT_FALSE(got.has_value());
        continue;
      }
      // Fatal on purpose: the next lines look inside the optional.
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->parsha, want) << (r == D ? "diaspora" : "israel");
      EXPECT_EQ(got->special, c.week.special);
    }
  }
}

// Over four centuries every year reads the whole cycle once, on every Shabbat that is no festival
// day, with the special readings on Shabbatot of Adar and Nissan.
TEST(Readings, EveryYearReadsTheWholeCycle) {
  // Both ends are included, which makes 301 years, each under both reckonings.
  for (int year = 5661; year <= 5961; ++year) {
    for (auto r : {D, I}) {
      SCOPED_TRACE(testing::Message() << year << (r == D ? " diaspora" : " israel"));
      std::vector<HebrewDate> festival_days;
      for (const auto& e : year_calendar(year, r))
        if (e.is_festival) festival_days.push_back(e.date);
      auto is_festival = [&](const HebrewDate& d) {
        return std::find(festival_days.begin(), festival_days.end(), d) != festival_days.end();
      };
      std::vector<P> read;
      int specials = 0;
      for (const auto& reading : year_readings(year, r)) {
        // Weekdays count from Sunday as 0, so 6 is Shabbat, and the 1 and 2 tested further down
        // are Monday and Tuesday.
        ASSERT_EQ(weekday_of(reading.day), 6);
        // Counted before weeks without a portion are skipped, so that a special reading standing
        // alone would still count.
        if (reading.special) ++specials;
        if (!reading.parsha) continue;
        ASSERT_FALSE(is_festival(reading.date));
        read.push_back(*reading.parsha);
      }
      EXPECT_EQ(specials, 4);
      int portions = 0;
      for (P p : read) {
        // The seven pairs that can be read together; each counts as two portions, so the total is
        // the same whether a year joins or splits them.
        bool joined = p == P::vayakhel_pekudei || p == P::tazria_metzora || p == P::acharei_mos_kedoshim ||
                      p == P::behar_bechukosai || p == P::chukas_balak || p == P::matos_masei ||
                      p == P::nitzavim_vayelech;
        portions += joined ? 2 : 1;
      }
      // A year that begins on Monday or Tuesday has two ordinary Shabbatot before Sukkos, for
      // Vayelech and Haazinu; any other start leaves one, for Haazinu alone.
      int opening_vayelech = (weekday_of(new_year(year)) == 1 || weekday_of(new_year(year)) == 2) ? 1 : 0;
      // The same rule seen from the end: if the coming year will open with Vayelech, this one
      // closes with Nitzavim alone, otherwise with the two joined.
      int closing_vayelech = (weekday_of(new_year(year + 1)) == 1 || weekday_of(new_year(year + 1)) == 2) ? 0 : 1;
      // Haazinu, Bereshis to Nitzavim (51 portions), and Vayelech once or twice at the ends.
      EXPECT_EQ(portions, 1 + 51 + opening_vayelech + closing_vayelech);
      // Strictly rising values rule out repeats as well as disorder. This depends on how Parsha is
      // ordered: Vayelech and Haazinu stand before Bereshis, and a joined portion stands where its
      // parts belong.
      for (std::size_t i = 1; i < read.size(); ++i) EXPECT_LT(read[i - 1], read[i]);
      int shabbatot = 0;
      // Walks the civil days up to, but not including, the next new year, so the number of
      // Shabbatot is found without the readings under test.
      for (auto day = new_year(year); day < new_year(year + 1); day += date::days{1}) {
        if (weekday_of(day) != 6) continue;
        if (!is_festival(from_civil(day))) ++shabbatot;
      }
      // Together with the check that no portion falls on a festival day, equal counts mean that no
      // ordinary Shabbat is left out.
      EXPECT_EQ(static_cast<int>(read.size()), shabbatot);
    }
  }
  EXPECT_FALSE(reading_on({5786, Month::tishrei, 3}, D).has_value());  // a Thursday
}

}  // namespace
}  // namespace hebcal
