/*
 * Checks the record a provider builds for one instant: clock, dates, rows of times, countdown and
 * ticker line. A test fills an AppConfig, builds a ConfigProvider from it and calls get() with a
 * Moment and a ticker text. Moments are UTC instants, so the expected local values depend on a
 * zone, taken from the configuration or from the device zone that some tests replace through a
 * global setter and must put back. Expected sun times come from calling compute_sun_times()
 * directly, and whole records are compared as text through dump().
 */
#include "src/data/config_provider.h"

#include <gtest/gtest.h>

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "src/base/log.h"
#include "src/data/device_zone.h"
#include "src/data/hebrew_date.h"
#include "src/data/zmanim.h"
#include "src/schedule/service_times.h"

using namespace std::chrono;
using namespace halvoro::data;
using halvoro::config::AppConfig;
using halvoro::config::DisplayLanguage;

namespace {

// Names the zone so that the results do not change with the zone of the machine running the tests.
// The location stays at the AppConfig default.
AppConfig new_york() {
  AppConfig config;
  config.timezone = "America/New_York";
  return config;
}

// A wall time in New York in winter (UTC-5).
Moment ny_winter(year_month_day day, int h, int m, int s) {
  // The hour may run past 24 and carries into the next UTC day: December 17, 23:59:59 becomes
  // December 18, 04:59:59 UTC. The fixed five hours hold only for dates outside daylight saving
  // time; a summer date would come out an hour off.
  return Moment{sys_days{day} + hours(h + 5) + minutes(m) + seconds(s)};
}

// Keeps just the time of each row, so that lists can be compared without their labels and without
// the next mark, which depends on the moment asked for.
std::vector<LocalTime> times(const std::vector<TimeRow>& rows) {
  std::vector<LocalTime> out;
  for (const auto& r : rows) out.push_back(r.time);
  return out;
}

// Prints whole seconds, so rows that differ by less than a second look equal here. A test that
// needs the full precision has to compare the time itself.
std::string dump_rows(const std::vector<TimeRow>& rows) {
  std::string out;
  for (const auto& r : rows) {
    out += fmt::format("  {} | {} | {:02}:{:02}:{:02}{}\n", r.time_text, r.label, r.time.hour(), r.time.minute(),
                       r.time.second(), r.is_next ? " | next" : "");
  }
  return out;
}

// Turns a record into text, one line per field, so that a failed comparison shows which field
// differs. The order and the names are part of the expected texts below, and a field left out here
// is not compared by any test that relies on this function.
std::string dump(const DisplayData& d) {
  std::string out;
  auto line = [&](const char* name, const std::string& value) { out += fmt::format("{}: {}\n", name, value); };
  // An absent countdown prints as a dash, which keeps it apart from a countdown of 0.
  line("sof_zman_ksh_countdown", d.sof_zman_ksh_countdown ? std::to_string(*d.sof_zman_ksh_countdown) : "-");
  line("clock_text", d.clock_text);
  line("weekday_en", d.weekday_en);
  line("weekday_he", d.weekday_he);
  line("mevarchim_text", d.mevarchim_text);
  line("shabbat_ends_text", d.shabbat_ends_text);
  line("candle_lighting_text", d.candle_lighting_text);
  line("pirkei_avot_text", d.pirkei_avot_text);
  line("upcoming_text", d.upcoming_text);
  line("parsha_text", d.parsha_text);
  line("hebrew_date_text", d.hebrew_date_text);
  line("civil_date_text", d.civil_date_text);
  line("special_day_text", d.special_day_text);
  line("rosh_chodesh_text", d.rosh_chodesh_text);
  out += "zmanim:\n" + dump_rows(d.zmanim);
  out += "services:\n" + dump_rows(d.services);
  out += "classes:\n" + dump_rows(d.classes);
  line("yom_chabad", d.yom_chabad);
  line("hayom_yom_he_title", d.hayom_yom_he_title);
  line("hayom_yom_he", d.hayom_yom_he);
  line("hayom_yom_en_title", d.hayom_yom_en_title);
  line("hayom_yom_en", d.hayom_yom_en);
  line("bottom_status", d.bottom_status);
  line("tehillim", d.tehillim);
  line("shiurei_limud", d.shiurei_limud);
  line("jewish_history", d.jewish_history);
  line("jewish_history_page", d.jewish_history_page);
  line("daily_thought", d.daily_thought);
  line("laws_and_customs", d.laws_and_customs);
  // Each entry gets its own line, so an empty entry still shows, while an empty list prints
  // nothing at all.
  for (const auto& m : d.mispalelim) line("mispalelim", m);
  line("ticker_line", d.ticker_line);
  line("panels", fmt::format("{} {} {}", d.show_jewish_history_panel, d.show_daily_thought_panel,
                             d.show_laws_and_customs_panel));
  return out;
}

}  // namespace

// Asks for the last second of a Thursday and the first second of the Friday after it, then checks
// that everything tied to the date has moved on together.
TEST(ConfigProvider, LocalMidnightSwitchesEveryDateDependentValue) {
  AppConfig config = new_york();
  halvoro::config::ServiceRule at_sunrise;
  at_sunrise.service = halvoro::config::ServiceKind::shacharis;
  at_sunrise.anchor = halvoro::config::ScheduleAnchor::sunrise;
  at_sunrise.offset_minutes = 0;
  at_sunrise.rounding = halvoro::config::ScheduleRounding::none;
  config.services.rules = {at_sunrise};
  // With the fixed times removed, the row that the sunrise rule produces is the one the label
  // search further down can find.
  config.services.shacharis.clear();
  ConfigProvider provider(config, std::nullopt);
  // Both moments fall on December 18 in UTC (04:59:59 and 05:00:00), so a provider that took the
  // date from UTC would show no change between them.
  const auto thursday = provider.get(ny_winter(2026y / December / 17, 23, 59, 59), "");
  const auto friday = provider.get(ny_winter(2026y / December / 17, 23, 59, 59) + seconds(1), "");
  EXPECT_EQ(thursday.clock_text, "11:59:59 pm");
  EXPECT_EQ(friday.clock_text, "12:00:00 am");
  EXPECT_EQ(thursday.civil_date_text, "December 17, 2026");
  EXPECT_EQ(friday.civil_date_text, "December 18, 2026");
  EXPECT_EQ(friday.weekday_en, "Friday");
  EXPECT_TRUE(thursday.candle_lighting_text.empty());
  EXPECT_FALSE(friday.candle_lighting_text.empty());
  // The end of Shabbat shows on Saturday, not on Friday nor on Sunday.
  EXPECT_TRUE(friday.shabbat_ends_text.empty());
  EXPECT_FALSE(provider.get(ny_winter(2026y / December / 19, 12, 0, 0), "").shabbat_ends_text.empty());
  EXPECT_TRUE(provider.get(ny_winter(2026y / December / 20, 12, 0, 0), "").shabbat_ends_text.empty());
  // The Hebrew date function takes the day type of the date library, not that of std::chrono. Both
  // count days from 1970-01-01, so the day count carries over unchanged.
  const date::sys_days dec18{date::days{static_cast<int>(sys_days{2026y / December / 18}.time_since_epoch().count())}};
  EXPECT_EQ(friday.hebrew_date_text, hebrew_date_text(hebrew_date_of(dec18)));
  EXPECT_NE(friday.hebrew_date_text, thursday.hebrew_date_text);

  // Computed apart from the provider for the new date, so that rows left over from Thursday would
  // not match.
  const auto sun = compute_sun_times(config.location, 2026y / December / 18, *find_zone("America/New_York"));
  ASSERT_TRUE(sun);
  EXPECT_EQ(times(friday.zmanim), times(zmanim_rows(*sun, config.zmanim, DisplayLanguage::hebrew)));
  EXPECT_NE(times(friday.zmanim), times(thursday.zmanim));
  // Just after midnight every row is ahead: the first of each list is next.
  EXPECT_TRUE(friday.zmanim.front().is_next);
  EXPECT_TRUE(friday.services.front().is_next);
  EXPECT_TRUE(friday.classes.front().is_next);
  // At 23:59:59 all of the day's times have passed. The mark does not wrap around to the first row
  // of the next day.
  for (const auto& r : thursday.zmanim) EXPECT_FALSE(r.is_next);
  // The sunrise-anchored service follows the new date's sunrise to the nanosecond.
  const auto shacharis = std::find_if(friday.services.begin(), friday.services.end(),
                                      [](const TimeRow& r) { return r.label == "שחרית"; });
  ASSERT_NE(shacharis, friday.services.end());
  EXPECT_EQ(shacharis->time, LocalTime::wrap(sun->sunrise.local().time_since_epoch()));
}

TEST(ConfigProvider, DaylightSavingGapShowsTheOffsetAtTheInstant) {
  ConfigProvider provider(new_york(), std::nullopt);
  // New York skips from 2:00 to 3:00 am at 07:00 UTC on this day. One second earlier is still
  // UTC-5, giving 1:59:59, and 07:30 UTC is already UTC-4, giving 3:30.
  const Moment change{sys_days{2026y / March / 8} + hours(7)};
  EXPECT_EQ(provider.get(change - seconds(1), "").clock_text, "1:59:59 am");
  EXPECT_EQ(provider.get(change + minutes(30), "").clock_text, "3:30:00 am");
}

TEST(ConfigProvider, InvalidCoordinatesLeaveFixedServicesAndAConfigurationError) {
  AppConfig config = new_york();
  // A latitude must lie between -90 and 90, so no sun times can be computed from this one.
  config.location.latitude = 95.0;
  config.services.rules = {halvoro::config::ServiceRule{}};
  // The sink has to exist before the provider, because the messages checked next are logged by the
  // constructor.
  halvoro::log::CaptureSink logs;
  ConfigProvider provider(config, std::nullopt);
  // Construction logs each validation message and keeps the configuration.
  ASSERT_FALSE(logs.events().empty());
  EXPECT_TRUE(logs.events()[0].message.starts_with("configuration validation: ")) << logs.events()[0].message;
  // A Friday afternoon inside what would be the Shema window does not matter without sun times.
  const auto d = provider.get(ny_winter(2026y / December / 18, 9, 30, 0), "Welcome");
  EXPECT_TRUE(d.zmanim.empty());
  // Seven is also the number of service rows in the snapshots below, which have no rules, so the
  // rule added here yields no row.
  EXPECT_EQ(d.services.size(), 7u);
  EXPECT_FALSE(d.sof_zman_ksh_countdown.has_value());
  EXPECT_TRUE(d.candle_lighting_text.empty());
  // The error comes first and the ticker text follows after a bar, so the message does not push
  // the configured text out.
  EXPECT_EQ(d.ticker_line, "Configuration error: invalid coordinates (95, -74.006) | Welcome");
}

// The coordinates are valid but lie north of the Arctic Circle, where the sun stays up around the
// June solstice. The error therefore names the date and not the coordinates.
TEST(ConfigProvider, PolarDayHasNoSunrise) {
  AppConfig config;
  config.timezone = "Europe/Oslo";
  config.location.latitude = 69.6492;
  config.location.longitude = 18.9553;
  ConfigProvider provider(config, std::nullopt);
  // 10:00 UTC is noon in Oslo in summer, well inside June 21. The ticker text is blank, so the
  // expected line ends with the error and has no bar after it.
  const auto d = provider.get(Moment{sys_days{2026y / June / 21} + hours(10)}, "  ");
  EXPECT_TRUE(d.zmanim.empty());
  EXPECT_EQ(d.ticker_line, "Configuration error: sunrise is unavailable for 2026-06-21 at this location");
}

// A moment beyond either end is replaced by one near that end, and the record is then built as
// usual. The upper end shows as December 30, 2200 in New York, not December 31.
TEST(ConfigProvider, MomentsOutsideTheSupportedYearsAreHeldAtTheEnds) {
  ConfigProvider provider(new_york(), std::nullopt);
  const auto late = provider.get(Moment{sys_days{2250y / January / 1}}, "");
  EXPECT_EQ(late.civil_date_text, "December 30, 2200");
  // The same ten rows as on an ordinary day: the date that is held at the end still gets its sun
  // times.
  EXPECT_EQ(late.zmanim.size(), 10u);
  const auto early = provider.get(Moment{sys_days{1690y / January / 1}}, "");
  EXPECT_EQ(early.civil_date_text, "January 1, 1900");
  EXPECT_FALSE(early.hebrew_date_text.empty());
}

TEST(ConfigProvider, ZoneFromConfigurationOrDevice) {
  const auto* tokyo = find_zone("Asia/Tokyo");
  set_device_zone_for_testing(tokyo);
  const Moment noon_utc{sys_days{2026y / June / 1} + hours(12)};
  // No name, a name in the wrong letter case and an empty name all lead to the device zone. In
  // these cases timezone() is null, since it reports a configured zone and not the one in use.
  for (const std::optional<std::string>& name :
       {std::optional<std::string>{}, std::optional<std::string>{"america/new_york"}, std::optional<std::string>{""}}) {
    AppConfig config;
    config.timezone = name;
    ConfigProvider provider(config, std::nullopt);
    EXPECT_EQ(provider.timezone(), nullptr);
    // Noon UTC is 9 pm in Tokyo, which is UTC+9.
    EXPECT_EQ(provider.get(noon_utc, "").clock_text, "9:00:00 pm");
  }
  // The replaced zone is global state. Left in place, it would reach every later test that
  // configures no zone.
  set_device_zone_for_testing(nullptr);
  ConfigProvider configured(new_york(), std::nullopt);
  EXPECT_EQ(configured.timezone(), find_zone("America/New_York"));
  EXPECT_EQ(configured.get(noon_utc, "").clock_text, "8:00:00 am");
}

TEST(ConfigProvider, CountdownThroughTheProvider) {
  AppConfig config = new_york();
  ConfigProvider provider(config, std::nullopt);
  const auto sun = compute_sun_times(config.location, 2026y / December / 16, *find_zone("America/New_York"));
  ASSERT_TRUE(sun);
  // Derived from the same sun times the provider should reach, so the window can be tested to the
  // second. It opens exactly 300 seconds before the latest Shema; at 301 there is no countdown
  // yet.
  const Moment shema = latest_shema(*sun);
  EXPECT_EQ(provider.get(shema - seconds(300), "").sof_zman_ksh_countdown, std::optional<std::int64_t>(300));
  EXPECT_EQ(provider.get(shema - seconds(301), "").sof_zman_ksh_countdown, std::nullopt);
}

TEST(ConfigProvider, WeatherStateReadableThroughTheInterface) {
  AppConfig config = new_york();
  config.weather.enabled = true;
  // Held through the base class, so that get() and weather_state() are reached as virtual calls.
  // The function passed in stands for the weather request: it ignores its arguments and succeeds
  // at once with a fixed text.
  std::unique_ptr<DataProvider> provider = std::make_unique<ConfigProvider>(
      config, std::nullopt, [](auto...) -> halvoro::Result<std::string> { return std::string("Clear, 30F"); });
  const Moment now = ny_winter(2026y / December / 16, 10, 0, 0);
  // With weather switched on, the ticker carries the weather text in place of the configured one,
  // even before a first result is there.
  EXPECT_EQ(provider->get(now, "configured").ticker_line, WEATHER_UNAVAILABLE);
  EXPECT_EQ(provider->weather_state().status, WeatherStatus::loading);
  std::string ticker;
  // The result becomes visible only at some later get(), so the test asks repeatedly and stops at
  // the first hit. At 2 ms a round the limit is at least 40 seconds. The moment moves on by one
  // second each time, as it would on a running board.
  for (int i = 0; i < 20000 && ticker != "Clear, 30F"; ++i) {  // tens of seconds on a busy machine
    std::this_thread::sleep_for(milliseconds(2));
    ticker = provider->get(now + seconds(i + 1), "configured").ticker_line;
  }
  EXPECT_EQ(ticker, "Clear, 30F");
  EXPECT_EQ(provider->weather_state().status, WeatherStatus::ok);
}

// Pins every printed field for one winter Friday in both display languages, so that an unintended
// change in any of them shows up as a text difference.
TEST(ConfigProvider, WholeRecordSnapshots) {
  AppConfig config = new_york();
  config.content.yom_chabad_he = "יום חב\"ד";
  config.content.hayom_yom_he = "טקסט היום יום";
  config.content.hayom_yom_en = "Hayom Yom text";
  config.content.shiurei_limud_he = "חומש";
  config.content.daily_thought_he = "מחשבה";
  config.content.mispalelim_he = {"רפואה שלמה", ""};
  // Both phrases also occur in the expected status line, once each and in the other order. The
  // configured parts are merged with the computed ones, not appended to them.
  config.content.bottom_status_he = "שבת שלום • משיב הרוח";
  config.content.show_daily_thought_panel = true;
  // Friday 2026-02-13, 9:30 am in New York.
  const Moment now = ny_winter(2026y / February / 13, 9, 30, 0);
  ConfigProvider hebrew(config, std::nullopt);
  // The countdown is 9:31:08 less 9:30:00, or 68 seconds. Row texts drop the seconds instead of
  // rounding, so 6:51:48 shows as 6:51. Candle lighting at 5:11 lies 18 minutes before the sunset
  // at 5:29:10. Empty fields end in a space after the colon, so an editor that strips trailing
  // spaces would break this text.
  const std::string hebrew_expected = R"(sof_zman_ksh_countdown: 68
clock_text: 9:30:00 am
weekday_en: Friday
weekday_he: שישי
mevarchim_text: 
shabbat_ends_text: 
candle_lighting_text: הדלקת נרות: 5:11
pirkei_avot_text: 
upcoming_text: ר"ח אדר ביום שלישי וביום רביעי
parsha_text: משפטים שקלים
hebrew_date_text: כ״ו שבט תשפ״ו
civil_date_text: February 13, 2026
special_day_text: 
rosh_chodesh_text: ר"ח ביום שלישי וביום רביעי
zmanim:
  5:21 | עלות השחר | 05:21:48
  5:59 | הנחת תפילין | 05:59:48
  6:51 | זריחת החמה | 06:51:48
  9:31 | סזק"ש אדמו"ר הזקן | 09:31:08 | next
  12:10 | חצות היום | 12:10:29
  12:37 | מנחה גדולה | 12:37:02
  3:16 | מנחה קטנה | 15:16:22
  4:22 | פלג המנחה | 16:22:46
  5:29 | שקיעת החמה | 17:29:10
  5:59 | צאת הכוכבים | 17:59:10
services:
  6:30 am | שחרית | 06:30:00
  7:00 am | שחרית | 07:00:00
  7:45 am | שחרית | 07:45:00
  5:00 pm | מנחה חול | 17:00:00 | next
  5:50 pm | מעריב חול | 17:50:00
  7:45 pm | מעריב חול | 19:45:00
  9:30 pm | מעריב חול | 21:30:00
classes:
  6:15 am | חסידות | 06:15:00
  7:05 am | חסידות | 07:05:00
  7:00 pm | שיעור רמב"ם | 19:00:00 | next
  8:00 pm | שיעור | 20:00:00
yom_chabad: יום חב"ד
hayom_yom_he_title: היום יום
hayom_yom_he: טקסט היום יום
hayom_yom_en_title: HAYOM YOM
hayom_yom_en: Hayom Yom text
bottom_status: משיב הרוח • ותן טל ומטר • שבת שלום • מולד חודש אדר ליל שלישי 20:50 12-חל׳
tehillim: 119:97-176
shiurei_limud: חומש
jewish_history: 
jewish_history_page: 
daily_thought: מחשבה
laws_and_customs: 
mispalelim: רפואה שלמה
mispalelim: 
ticker_line: Welcome
panels: true true false
)";
  EXPECT_EQ(dump(hebrew.get(now, "Welcome")), hebrew_expected);
  config.ui.language = DisplayLanguage::english;
  ConfigProvider english(config, std::nullopt);
  // The language changes the labels of the zmanim and service rows and the candle lighting text.
  // The class names, the dates, the parsha and the status line are the same as in the Hebrew
  // record.
  const std::string english_expected = R"(sof_zman_ksh_countdown: 68
clock_text: 9:30:00 am
weekday_en: Friday
weekday_he: שישי
mevarchim_text: 
shabbat_ends_text: 
candle_lighting_text: Candle lighting: 5:11
pirkei_avot_text: 
upcoming_text: ר"ח אדר ביום שלישי וביום רביעי
parsha_text: משפטים שקלים
hebrew_date_text: כ״ו שבט תשפ״ו
civil_date_text: February 13, 2026
special_day_text: 
rosh_chodesh_text: ר"ח ביום שלישי וביום רביעי
zmanim:
  5:21 | Alos Hashachar | 05:21:48
  5:59 | Tefillin | 05:59:48
  6:51 | Sunrise | 06:51:48
  9:31 | Latest Shema (A.Z.) | 09:31:08 | next
  12:10 | Chatzos | 12:10:29
  12:37 | Mincha Gedola | 12:37:02
  3:16 | Mincha Ketana | 15:16:22
  4:22 | Plag HaMincha | 16:22:46
  5:29 | Sunset | 17:29:10
  5:59 | Tzeis | 17:59:10
services:
  6:30 am | Shacharis | 06:30:00
  7:00 am | Shacharis | 07:00:00
  7:45 am | Shacharis | 07:45:00
  5:00 pm | Mincha | 17:00:00 | next
  5:50 pm | Maariv | 17:50:00
  7:45 pm | Maariv | 19:45:00
  9:30 pm | Maariv | 21:30:00
classes:
  6:15 am | חסידות | 06:15:00
  7:05 am | חסידות | 07:05:00
  7:00 pm | שיעור רמב"ם | 19:00:00 | next
  8:00 pm | שיעור | 20:00:00
yom_chabad: יום חב"ד
hayom_yom_he_title: היום יום
hayom_yom_he: טקסט היום יום
hayom_yom_en_title: HAYOM YOM
hayom_yom_en: Hayom Yom text
bottom_status: משיב הרוח • ותן טל ומטר • שבת שלום • מולד חודש אדר ליל שלישי 20:50 12-חל׳
tehillim: 119:97-176
shiurei_limud: חומש
jewish_history: 
jewish_history_page: 
daily_thought: מחשבה
laws_and_customs: 
mispalelim: רפואה שלמה
mispalelim: 
ticker_line: Welcome
panels: true true false
)";
  EXPECT_EQ(dump(english.get(now, "Welcome")), english_expected);
}

// The date's facts are computed once per date and zone; a provider that reuses them gives the
// record a fresh provider computes, across midnight, a day-saving change and a change of zone.
TEST(ConfigProvider, ReusedDayFactsGiveTheRecordAFreshProviderGives) {
  AppConfig config = new_york();
  halvoro::config::ServiceRule at_sunset;
  at_sunset.anchor = halvoro::config::ScheduleAnchor::sunset;
  config.services.rules = {at_sunset};
  ConfigProvider reused(config, std::nullopt);
  const Moment friday_eve = ny_winter(2026y / December / 17, 23, 59, 58);
  // The order matters for the count below. The first four moments are one second apart and
  // straddle midnight, and the return to December 17 costs a new computation, because the facts of
  // a date are not kept once another date has been asked for.
  const std::vector<Moment> moments = {
      friday_eve, friday_eve + seconds(1), friday_eve + seconds(2), friday_eve + seconds(3),
      friday_eve + hours(17), friday_eve + hours(17) + seconds(1), friday_eve + days(1) + hours(12),
      friday_eve,  // back to a day already left
      Moment{sys_days{2026y / March / 8} + hours(7) - seconds(1)}, Moment{sys_days{2026y / March / 8} + hours(7)}};
  for (const Moment& at : moments) {
    // Built anew for each moment, so it cannot hold facts from an earlier one.
    ConfigProvider fresh(config, std::nullopt);
    EXPECT_EQ(dump(reused.get(at, "ticker")), dump(fresh.get(at, "ticker")));
  }
  EXPECT_EQ(reused.day_computations(), 5u);  // Dec 17, 18, 19, 17 again; March 8 before and after 2 am is one date

  // Without a configured zone the device's zone is part of what the facts depend on.
  AppConfig device = config;
  device.timezone.reset();
  ConfigProvider follows(device, std::nullopt);
  // This is 9 pm in Tokyo and 5 am in Los Angeles, both on June 1. The local date stays the same,
  // so the second computation can come only from the change of zone.
  const Moment noon_utc{sys_days{2026y / June / 1} + hours(12)};
  for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles"}) {
    set_device_zone_for_testing(find_zone(zone));
    ConfigProvider fresh(device, std::nullopt);
    EXPECT_EQ(dump(follows.get(noon_utc, "")), dump(fresh.get(noon_utc, ""))) << zone;
  }
  set_device_zone_for_testing(nullptr);
  EXPECT_EQ(follows.day_computations(), 2u);
}
