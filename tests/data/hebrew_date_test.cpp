/*
 * Checks the Hebrew and English date texts and the conversions beneath them. Numerals are tested
 * first, since the day and year parts of a Hebrew date are written with them, then whole dates,
 * month names and weekdays. The last test converts civil days to Hebrew dates and back to show
 * that the two directions agree.
 */
#include "src/data/hebrew_date.h"

#include <gtest/gtest.h>

namespace halvoro::data {
namespace {

using namespace date::literals;

// Two or more letters take the gershayim before the last one, 800 (two tav) included.
TEST(HebrewNumeral, Table) {
  // Only a bare 15 or 16 takes the special form with ט. Inside a larger number the usual letters
  // stay, so 115 ends in י״ה. Values above 400 repeat the tav: 1000 is 400 + 400 + 200.
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {1, "א׳"},    {5, "ה׳"},    {10, "י׳"},   {15, "ט״ו"},  {16, "ט״ז"},   {24, "כ״ד"},
      {30, "ל׳"},   {99, "צ״ט"},  {115, "קי״ה"}, {116, "קי״ו"}, {400, "ת׳"},  {715, "תשי״ה"},
      {786, "תשפ״ו"}, {787, "תשפ״ז"}, {790, "תש״צ"}, {800, "ת״ת"}, {1000, "תת״ר"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(hebrew_numeral(n), text) << n;
  // Numerals cover 1 to 65535; a value outside that range gives an empty text.
  EXPECT_EQ(hebrew_numeral(0), "");
  EXPECT_EQ(hebrew_numeral(65536), "");
  // 65535 = 163 x 400 + 335: a long run of tav, then ש, ל, gershayim, ה.
  std::string largest = hebrew_numeral(65535);
  EXPECT_TRUE(largest.ends_with("של״ה"));
  // Sizes are in bytes, and each tav takes two in UTF-8, hence 163 * 2.
  EXPECT_EQ(largest.size(), 163 * 2 + std::string_view("של״ה").size());
}

TEST(HebrewDateTexts, KnownDate) {
  const date::sys_days day = 2026_y / 2 / 12;
  EXPECT_EQ(civil_date_text(day), "February 12, 2026");
  EXPECT_EQ(weekday_en(day), "Thursday");
  EXPECT_EQ(weekday_he(day), "חמישי");
  // The year is written without its thousands, so 5786 appears as the numeral for 786.
  EXPECT_EQ(hebrew_date_text(hebrew_date_of(day)), "כ״ה שבט תשפ״ו");
  EXPECT_EQ(civil_date_text(2025_y / 12 / 1), "December 1, 2025");
}

TEST(HebrewDateTexts, MonthNamesAndYearPart) {
  struct Case {
    HebrewDate date;
    std::string_view text;
  };
  // 5787 is a leap year with two Adars, each named with its letter, while the single Adar of 5786
  // has none.
  const Case cases[] = {
      {{5786, Month::shvat, 24}, "כ״ד שבט תשפ״ו"},
      {{5787, Month::adar_2, 1}, "א׳ אדר ב׳ תשפ״ז"},
      {{5787, Month::adar_1, 15}, "ט״ו אדר א׳ תשפ״ז"},
      {{5786, Month::adar, 16}, "ט״ז אדר תשפ״ו"},
      {{5786, Month::cheshvan, 30}, "ל׳ חשוון תשפ״ו"},
      {{6000, Month::tishrei, 1}, "א׳ תשרי"},  // a whole thousand has no year numeral
  };
  for (const auto& c : cases) EXPECT_EQ(hebrew_date_text(c.date), c.text);
  // A value that is no month gives an empty name.
  EXPECT_EQ(month_name(static_cast<Month>(14)), "");
}

TEST(HebrewDateTexts, WeekdaysAndComingShabbat) {
  // 2026-02-09 is a Monday.
  const date::sys_days monday = 2026_y / 2 / 9;
  const std::string_view en[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  const std::string_view he[] = {"שני", "שלישי", "רביעי", "חמישי", "שישי", "שבת", "ראשון"};
  const date::sys_days shabbat = 2026_y / 2 / 14;
  for (int i = 0; i < 7; ++i) {
    auto day = monday + date::days{i};
    EXPECT_EQ(weekday_index(day), i);
    EXPECT_EQ(weekday_en(day), en[i]);
    EXPECT_EQ(weekday_he(day), he[i]);
    // Shabbat counts as its own coming Shabbat (index 5), and Sunday, index 6, already moves on to
    // the next one, 21 February.
    EXPECT_EQ(coming_shabbat(day), i == 6 ? shabbat + date::days{7} : shabbat) << i;
  }
}

TEST(HebrewDateTexts, CivilDateOfInvertsHebrewDateOf) {
  for (date::sys_days day = 2024_y / 1 / 1; day <= date::sys_days{2027_y / 12 / 31}; day += date::days{1})
    ASSERT_EQ(civil_date_of(hebrew_date_of(day)), day) << date::format("%F", day);
  // Days 15 and 16 of every month of a leap year keep their special forms.
  for (std::optional<Month> m = Month::tishrei; m; m = hebcal::next_month_in_year(5787, *m)) {
    // The space in the prefix makes sure that the numeral ends there.
    EXPECT_TRUE(hebrew_date_text({5787, *m, 15}).starts_with("ט״ו "));
    EXPECT_TRUE(hebrew_date_text({5787, *m, 16}).starts_with("ט״ז "));
  }
}

}  // namespace
}  // namespace halvoro::data
