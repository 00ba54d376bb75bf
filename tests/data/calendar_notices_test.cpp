#include "src/data/calendar_notices.h"

#include <gtest/gtest.h>

namespace halvoro::data {
namespace {

using namespace date::literals;

struct NoticeCase {
  date::sys_days day;
  bool israel;
  std::string_view rosh_chodesh;
  std::string_view mevarchim;
  std::string_view upcoming;
  std::string_view parsha;
  std::string_view special_day = "";
};

void check(const NoticeCase& c) {
  SCOPED_TRACE(testing::Message() << date::format("%F", c.day) << (c.israel ? " israel" : " diaspora"));
  auto notices = calendar_notices(c.day, c.israel, *date::locate_zone("Asia/Jerusalem"));
  EXPECT_EQ(notices.rosh_chodesh_text, c.rosh_chodesh);
  EXPECT_EQ(notices.mevarchim_text, c.mevarchim);
  EXPECT_EQ(notices.upcoming_text, c.upcoming);
  EXPECT_EQ(notices.parsha_text, c.parsha);
  EXPECT_EQ(notices.special_day_text, c.special_day);
}

// 5786: a regular year, Rosh Hashana on Tuesday, Pesach on Thursday.
TEST(CalendarNotices, Year5786) {
  const NoticeCase cases[] = {
      // Hoshana Rabba and Shemini Atzeres: the diaspora's Simchas Torah is a day of its own.
      {2025_y / 10 / 13, false, "", "", "שמיני עצרת - כ״ב תשרי", "בראשית"},
      {2025_y / 10 / 14, false, "", "", "שמחת תורה - כ״ג תשרי", "בראשית"},
      {2025_y / 10 / 14, true, "", "", "חנוכה - כ״ה כסלו", "בראשית"},
      // Two weeks before Chanukah, then the Shabbat before Rosh Chodesh Teves (Shabbat and Sunday).
      {2025_y / 12 / 6, false, "", "", "חנוכה - כ״ה כסלו", "וישלח"},
      {2025_y / 12 / 13, false, "ר\"ח ביום שבת וביום ראשון", "מברכין החודש טבת",
       "ר\"ח טבת ביום שבת וביום ראשון", "וישב"},
      {2025_y / 12 / 14, false, "ר\"ח ביום שבת וביום ראשון", "", "ר\"ח טבת ביום שבת וביום ראשון", "מקץ"},
      // Rosh Chodesh today (30 Kislev on Shabbat): no mevarchim, the notices still show.
      {2025_y / 12 / 20, false, "ר\"ח ביום שבת וביום ראשון", "", "ר\"ח טבת ביום שבת וביום ראשון", "מקץ"},
      // On 1 Teves the next Rosh Chodesh is a month away; Chanukah runs to 2 Teves.
      {2025_y / 12 / 21, false, "", "", "חנוכה - ב׳ טבת", "ויגש"},
      {2025_y / 12 / 22, false, "", "", "עשרה בטבת - י׳ טבת", "ויגש"},
      {2026_y / 1 / 17, false, "ר\"ח ביום שני", "מברכין החודש שבט", "ר\"ח שבט ביום שני", "וארא"},
      {2026_y / 2 / 2, false, "", "", "תענית אסתר - י״ג אדר", "יתרו", "ראש השנה לאילנות"},
      {2026_y / 2 / 14, false, "ר\"ח ביום שלישי וביום רביעי", "מברכין החודש אדר",
       "ר\"ח אדר ביום שלישי וביום רביעי", "משפטים שקלים"},
      {2026_y / 3 / 3, false, "", "", "שושן פורים - ט״ו אדר", "כי תשא פרה"},
      {2026_y / 3 / 4, false, "", "", "פסח - ט״ו ניסן", "כי תשא פרה"},
      {2026_y / 3 / 14, false, "ר\"ח ביום חמישי", "מברכין החודש ניסן", "ר\"ח ניסן ביום חמישי", "ויקהל פקודי החודש"},
      {2026_y / 4 / 2, false, "", "", "פסח - ט״ז ניסן", ""},
      {2026_y / 4 / 2, true, "", "", "חוה\"מ פסח - ט״ז ניסן", ""},
      {2026_y / 4 / 7, false, "", "", "שביעי של פסח - כ״א ניסן", "שמיני"},
      {2026_y / 4 / 8, false, "", "", "אחרון של פסח - כ״ב ניסן", "שמיני"},
      {2026_y / 4 / 8, true, "", "", "שבועות - ו׳ סיון", "שמיני"},
      // The second day of Shavuos on Shabbat: Israel reads Naso.
      {2026_y / 5 / 23, false, "", "", "י\"ז בתמוז - י״ז תמוז", ""},
      {2026_y / 5 / 23, true, "", "", "י\"ז בתמוז - י״ז תמוז", "נשא"},
      // After Tisha B'Av nothing until the last week before Rosh Hashana.
      {2026_y / 7 / 24, false, "", "", "", "ואתחנן"},
      {2026_y / 8 / 29, false, "", "", "", "כי תבוא"},
      {2026_y / 9 / 5, false, "ר\"ח ביום שבת", "", "ראש השנה - א׳ תשרי", "נצבים וילך"},
  };
  for (const auto& c : cases) check(c);
}

// 5787: a leap year.
TEST(CalendarNotices, LeapYear5787) {
  const NoticeCase cases[] = {
      {2026_y / 9 / 12, false, "", "", "ראש השנה - ב׳ תשרי", ""},  // Rosh Hashana on Shabbat
      // Rosh Hashana is named from 7 days ahead; 8 days ahead nothing is.
      {2026_y / 9 / 4, false, "", "", "", "נצבים וילך"},
      {2026_y / 9 / 5, false, "ר\"ח ביום שבת", "", "ראש השנה - א׳ תשרי", "נצבים וילך"},
      {2026_y / 9 / 13, false, "", "", "צום גדליה - ג׳ תשרי", "האזינו"},
      {2026_y / 12 / 5, false, "ר\"ח ביום חמישי וביום שישי", "מברכין החודש טבת",
       "ר\"ח טבת ביום חמישי וביום שישי", "וישב"},
      {2027_y / 2 / 6, false, "ר\"ח ביום ראשון וביום שני", "מברכין החודש אדר א׳",
       "ר\"ח אדר א׳ ביום ראשון וביום שני", "משפטים"},
      {2027_y / 2 / 14, false, "", "", "תענית אסתר - י״ג אדר ב׳", "תצוה"},
      {2027_y / 3 / 6, false, "ר\"ח ביום שלישי וביום רביעי", "מברכין החודש אדר ב׳",
       "ר\"ח אדר ב׳ ביום שלישי וביום רביעי", "ויקהל שקלים"},
      {2027_y / 3 / 20, false, "", "", "תענית אסתר - י״ג אדר ב׳", "ויקרא זכור"},
      {2027_y / 3 / 22, false, "", "", "פורים - י״ד אדר ב׳", "צו פרה"},
      {2027_y / 3 / 23, true, "", "", "שושן פורים - ט״ו אדר ב׳", "צו פרה"},
  };
  for (const auto& c : cases) check(c);
}

TEST(CalendarNotices, MoladLineInTheBoardZone) {
  struct Case {
    date::sys_days day;
    std::string_view zone;
    std::string_view line;
  };
  const Case cases[] = {
      {2025_y / 11 / 15, "Asia/Jerusalem", "מולד חודש כסלו יום חמישי 13:38 9-חל׳"},
      {2025_y / 11 / 15, "America/New_York", "מולד חודש כסלו יום חמישי 06:38 9-חל׳"},
      // Saturday 02:22, before dawn, is still Shabbat's night; in New York it is Friday evening.
      {2025_y / 12 / 15, "Asia/Jerusalem", "מולד חודש טבת ליל שבת 02:22 10-חל׳"},
      {2025_y / 12 / 15, "America/New_York", "מולד חודש טבת ליל שבת 19:22 10-חל׳"},
      // The night begins at 18:00: Friday 18:22 is Shabbat's night, Friday 17:22 still Friday.
      {2025_y / 12 / 15, "America/Chicago", "מולד חודש טבת ליל שבת 18:22 10-חל׳"},
      {2025_y / 12 / 15, "America/Denver", "מולד חודש טבת יום שישי 17:22 10-חל׳"},
      // Elul leads to Tishrei; summer time in both zones.
      {2026_y / 9 / 6, "Asia/Jerusalem", "מולד חודש תשרי ליל שבת 21:59 1-חל׳"},
      {2026_y / 9 / 6, "America/New_York", "מולד חודש תשרי יום שישי 14:59 1-חל׳"},
      {2027_y / 2 / 1, "Asia/Jerusalem", "מולד חודש אדר א׳ יום שבת 12:39 6-חל׳"},
      {2025_y / 12 / 6, "Asia/Jerusalem", ""},  // Rosh Chodesh two weeks away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << date::format("%F", c.day) << " " << c.zone);
    EXPECT_EQ(molad_line(c.day, *date::locate_zone(c.zone)), c.line);
  }
}

TEST(CalendarNotices, ComingRoshChodeshAndNames) {
  auto rc = coming_rosh_chodesh(2026_y / 9 / 5);  // 23 Elul 5786
  ASSERT_TRUE(rc.has_value());
  EXPECT_EQ(rc->month_start, (HebrewDate{5787, Month::tishrei, 1}));
  EXPECT_EQ(rc->days.size(), 1u);
  EXPECT_EQ(rc->days_ahead, 7);
  // Every portion and special reading has a name; the further observances have none.
  for (int p = 0; p < hebcal::PARSHA_COUNT; ++p) EXPECT_FALSE(parsha_name(static_cast<hebcal::Parsha>(p)).empty());
  EXPECT_EQ(parsha_name(hebcal::Parsha::vayelech), "וילך");
  EXPECT_EQ(parsha_name(hebcal::Parsha::nitzavim), "נצבים");
  EXPECT_EQ(special_reading_name(hebcal::SpecialReading::hachodesh), "החודש");
  EXPECT_EQ(observance_name(hebcal::Observance::lag_baomer), "");
  EXPECT_EQ(observance_name(hebcal::Observance::rosh_chodesh), "");
  // The same civil date gives the same Hebrew date whatever the zone.
  auto la = calendar_notices(2026_y / 2 / 2, false, *date::locate_zone("America/Los_Angeles"));
  EXPECT_EQ(la.special_day_text, "ראש השנה לאילנות");
}

TEST(CalendarNotices, EmptyBeforeTheSupportedYears) {
  const date::sys_days early = date::year{3}/ 1 / 1;  // Hebrew year 3763
  ASSERT_LT(hebrew_date_of(early).year, FIRST_NOTICE_YEAR);
  EXPECT_EQ(rosh_chodesh_text(early), "");
  EXPECT_EQ(mevarchim_text(early + date::days{(5 - weekday_index(early) + 7) % 7}), "");
  EXPECT_EQ(parsha_text(early, false), "");
  EXPECT_EQ(molad_line(early, *date::locate_zone("UTC")), "");
}

}  // namespace
}  // namespace halvoro::data
