/*
 * Checks how a sunrise and a sunset become the ten daily times, the latest-Shema countdown and the
 * Shabbat texts. Most tests build a made-up SunTimes with injected(), so that the expected clock
 * times can be worked out by hand. The middle rows are sunrise plus a share of the day length,
 * rounded to a whole second; the others are sunrise, sunset, or one of them moved by minutes. Rows
 * are read by position, with sunrise at 2 and sunset at 8. The last two tests start one step
 * earlier, from coordinates, a date and a time zone.
 */
#include "src/data/zmanim.h"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <string>
#include <vector>

#include "src/data/device_zone.h"

using namespace std::chrono;
using halvoro::config::AlertsConfig;
using halvoro::config::DisplayLanguage;
using halvoro::config::LocationConfig;
using halvoro::config::ZmanimConfig;
using namespace halvoro::data;

namespace {

constexpr seconds NEW_YORK_SUMMER{-4 * 3600};

// Sunrise at a local wall time on 2026-06-21 in a fixed offset, with a day of `length` seconds.
SunTimes injected(int h, int m, int s, std::int64_t length, seconds offset = NEW_YORK_SUMMER) {
  // Local time is UTC plus the offset, so the offset is subtracted to get the UTC moment: 5:25:10
  // at -4 h is stored as 9:25:10 UTC.
  const Moment rise{sys_days{2026y / June / 21} + hours(h) + minutes(m) + seconds(s) - offset};
  return {{rise, offset}, {rise + seconds(length), offset}};
}

// Joins time and label so that one vector comparison covers the texts, their order and the number
// of rows.
std::vector<std::string> shown(const std::vector<TimeRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.time_text + " " + r.label);
  return out;
}

}  // namespace

TEST(Zmanim, TenRowsInOrderWithOddDayLength) {
  // 53,999 s is one second short of 15 hours, so neither its quarter nor its half is a whole
  // second. With default settings dawn and tefillin fall 90 and 52 minutes before sunrise, and
  // nightfall 30 minutes after sunset.
  const auto rows = zmanim_rows(injected(5, 25, 10, 53'999), ZmanimConfig{}, DisplayLanguage::hebrew);
  EXPECT_EQ(shown(rows), (std::vector<std::string>{
                             "3:55 עלות השחר", "4:33 הנחת תפילין", "5:25 זריחת החמה", "9:10 סזק\"ש אדמו\"ר הזקן",
                             "12:55 חצות היום", "1:32 מנחה גדולה", "5:17 מנחה קטנה", "6:51 פלג המנחה",
                             "8:25 שקיעת החמה", "8:55 צאת הכוכבים"}));
  // Quarter: nearest of 13,499.75; half: 26,999.5 goes away from zero.
  EXPECT_EQ(rows[3].time, LocalTime::hms(9, 10, 10));
  // The half becomes 27,000 s, or 7:30:00, after 5:25:10; rounding down would give 12:55:09.
  EXPECT_EQ(rows[4].time, LocalTime::hms(12, 55, 10));
  EXPECT_EQ(rows[5].time, LocalTime::hms(13, 32, 39));
  EXPECT_EQ(rows[6].time, LocalTime::hms(17, 17, 39));
  EXPECT_EQ(rows[7].time, LocalTime::hms(18, 51, 24));
  EXPECT_EQ(rows[8].time, LocalTime::hms(20, 25, 9));
  // zmanim_rows() is given no current time, so it has no basis for marking a next row.
  for (const auto& r : rows) EXPECT_FALSE(r.is_next);
}

TEST(Zmanim, MinchaGedolaUsesTheFixedFactor) {
  // D = 30,012: D * 0.5416666666666666 is just under 16,256.5 and rounds down, where 13/24 of D
  // would round up; D * 0.7916666666666666 is 23,759.5 and rounds away from zero.
  const auto rows = zmanim_rows(injected(7, 10, 0, 30'012), ZmanimConfig{}, DisplayLanguage::hebrew);
  EXPECT_EQ(rows[3].time, LocalTime::hms(9, 15, 3));
  EXPECT_EQ(rows[4].time, LocalTime::hms(11, 20, 6));
  // 16,256 s is 4:30:56 after 7:10:00; a factor of exactly 13/24 would show here as 11:40:57.
  EXPECT_EQ(rows[5].time, LocalTime::hms(11, 40, 56));
  EXPECT_EQ(rows[6].time, LocalTime::hms(13, 46, 0));
  EXPECT_EQ(rows[7].time, LocalTime::hms(14, 38, 6));
}

TEST(Zmanim, SettingsAndLanguage) {
  ZmanimConfig z;
  // Zero is a real setting, not "unset": the dawn row must then coincide with sunrise.
  z.alos_minutes_before_sunrise = 0;
  const auto rows = zmanim_rows(injected(5, 25, 10, 53'999), z, DisplayLanguage::english);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].time, rows[2].time);
  const std::vector<std::string> labels = {"Alos Hashachar", "Tefillin", "Sunrise", "Latest Shema (A.Z.)", "Chatzos",
                                           "Mincha Gedola", "Mincha Ketana", "Plag HaMincha", "Sunset", "Tzeis"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].label, labels[i]);
  // The application finds the latest-Shema row by these marks; English labels carry neither.
  const auto hebrew = zmanim_rows(injected(5, 25, 10, 53'999), z, DisplayLanguage::hebrew);
  EXPECT_NE(hebrew[3].label.find("סזק"), std::string::npos);
  EXPECT_NE(hebrew[3].label.find("ק\"ש"), std::string::npos);
  EXPECT_EQ(rows[3].label.find("ק\"ש"), std::string::npos);
}

TEST(Zmanim, RowsPastMidnightWrapAndSecondsAreDropped) {
  // Sunrise 07:59:59, a long day: sunset 23:40:59, Tzeis after midnight.
  const auto rows = zmanim_rows(injected(7, 59, 59, 56'460), ZmanimConfig{}, DisplayLanguage::hebrew);
  EXPECT_EQ(rows[2].time_text, "7:59");
  EXPECT_EQ(rows[8].time_text, "11:40");
  // 23:40:59 plus 30 minutes passes midnight and wraps to 0:10:59, whose hour 0 is written as 12
  // in the text.
  EXPECT_EQ(rows[9].time, LocalTime::hms(0, 10, 59));
  EXPECT_EQ(rows[9].time_text, "12:10");
}

TEST(Zmanim, EachEventShownInItsOwnOffset) {
  // A clock change between sunrise (UTC-5) and sunset (UTC-4).
  const Moment rise{sys_days{2026y / March / 8} + hours(6 + 5)};
  // Sunrise is 11:00 UTC, shown as 6:00, and sunset 23:00 UTC, shown as 19:00. Midday is six hours
  // after sunrise; in the sunset's offset it would read 13:00.
  const SunTimes sun{{rise, seconds(-5 * 3600)}, {rise + hours(12), seconds(-4 * 3600)}};
  const auto rows = zmanim_rows(sun, ZmanimConfig{}, DisplayLanguage::hebrew);
  EXPECT_EQ(rows[2].time, LocalTime::hms(6, 0));
  EXPECT_EQ(rows[4].time, LocalTime::hms(12, 0));  // counted from sunrise, in its offset
  EXPECT_EQ(rows[8].time, LocalTime::hms(19, 0));
}

TEST(Zmanim, LatestShemaCountdownWindow) {
  const SunTimes sun = injected(5, 25, 10, 53'999);
  const Moment shema = latest_shema(sun);
  AlertsConfig alerts;  // enabled, lead 300 s
  struct Case {
    nanoseconds from_shema;
    std::optional<std::int64_t> expected;
  };
  // The countdown opens exactly 300 s ahead and drops fractions: 299.5 s left reads 299. Half a
  // second past the time still reads 0, and a full second past it gives nothing.
  const Case cases[] = {
      {-seconds(301), std::nullopt},
      {-seconds(300), 300},
      {-milliseconds(299'500), 299},
      {nanoseconds(0), 0},
      {milliseconds(500), 0},
      {seconds(1), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latest_shema_countdown(sun, alerts, shema + c.from_shema), c.expected) << c.from_shema.count();
  }
  // Asked at the very moment that gave 0 above, so only the switch can explain the empty result.
  alerts.sof_zman_ksh_enabled = false;
  EXPECT_EQ(latest_shema_countdown(sun, alerts, shema), std::nullopt);
}

TEST(Zmanim, ShabbatTexts) {
  const SunTimes sun = injected(5, 25, 10, 53'999);  // sunset 20:25:09
  // The default is 42 minutes after sunset, 21:07:09, and candle lighting is 18 minutes before it,
  // 20:07:09; the seconds are dropped.
  EXPECT_EQ(shabbat_ends_text(sun, ZmanimConfig{}, DisplayLanguage::hebrew), "מוצאי שבת: 9:07");
  EXPECT_EQ(shabbat_ends_text(sun, ZmanimConfig{}, DisplayLanguage::english), "Shabbat ends: 9:07");
  EXPECT_EQ(candle_lighting_text(sun, ZmanimConfig{}, DisplayLanguage::hebrew), "הדלקת נרות: 8:07");
  EXPECT_EQ(candle_lighting_text(sun, ZmanimConfig{}, DisplayLanguage::english), "Candle lighting: 8:07");
}

TEST(Zmanim, HandEditedMinutesDoNotOverflow) {
  ZmanimConfig z;
  // This many minutes no longer fits in 64 bits once turned into seconds. Only the row count is
  // checked; the times shown for such settings are left open.
  z.alos_minutes_before_sunrise = std::numeric_limits<std::int64_t>::max();
  z.tzeis_minutes_after_sunset = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(zmanim_rows(injected(5, 25, 10, 53'999), z, DisplayLanguage::hebrew).size(), 10u);
}

TEST(SunTimes, NewYorkMidsummer) {
  const auto* zone = find_zone("America/New_York");
  ASSERT_NE(zone, nullptr);
  LocationConfig ny;  // 40.7128, -74.006, 10 m
  const auto sun = compute_sun_times(ny, 2026y / June / 21, *zone);
  ASSERT_TRUE(sun.has_value()) << sun.error();
  EXPECT_EQ(sun->sunrise.offset, seconds(-4 * 3600));
  const auto rows = zmanim_rows(*sun, ZmanimConfig{}, DisplayLanguage::hebrew);
  ASSERT_EQ(rows.size(), 10u);
  // Almanac: sunrise 5:25 am at sea level (a little earlier seen from 10 m), sunset 8:31 pm.
  EXPECT_EQ(rows[2].time_text, "5:24");
  EXPECT_EQ(rows[8].time_text, "8:31");
  // The exact day length depends on the solar calculation, so midday is checked against the
  // computed sunrise and length rather than a fixed time.
  const auto d = day_length_seconds(*sun);
  EXPECT_EQ(rows[4].time, LocalTime::wrap(rows[2].time.since_midnight + seconds(nearest_second(d * 0.5))));
}

TEST(SunTimes, Errors) {
  const auto* ny = find_zone("America/New_York");
  const auto* oslo = find_zone("Europe/Oslo");
  ASSERT_TRUE(ny && oslo);
  struct Case {
    double lat, lon;
    year_month_day day;
    const date::time_zone* zone;
    std::string error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with everything, so a plain test for "too small or too large" would let it
  // through; it needs its own case. The polar cases have valid coordinates and fail only because
  // the sun does not rise that day.
  const Case cases[] = {
      {95.0, -74.006, 2026y / June / 21, ny, "invalid coordinates (95, -74.006)"},
      {40.7128, -180.5, 2026y / June / 21, ny, "invalid coordinates (40.7128, -180.5)"},
      {nan, 0.0, 2026y / June / 21, ny, "invalid coordinates (nan, 0)"},
      // Tromsø: midnight sun in June, polar night in December.
      {69.6492, 18.9553, 2026y / June / 21, oslo, "sunrise is unavailable for 2026-06-21 at this location"},
      {69.6492, 18.9553, 2026y / December / 21, oslo, "sunrise is unavailable for 2026-12-21 at this location"},
  };
  for (const auto& c : cases) {
    LocationConfig place;
    place.latitude = c.lat;
    place.longitude = c.lon;
    const auto sun = compute_sun_times(place, c.day, *c.zone);
    ASSERT_FALSE(sun.has_value()) << c.error;
    EXPECT_EQ(sun.error(), c.error);
  }
}
