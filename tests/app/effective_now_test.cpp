/*
 * Checks the moment the board displays when its day offset and time override are applied, and
 * which time zone that uses. The override is a local time on the board's local date, so expected
 * values are worked out through the zone's UTC offset. Tests that replace the device's zone put it
 * back at the end, because that setting is shared by the whole process.
 */
#include "src/app/effective_now.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "src/data/device_zone.h"

using namespace std::chrono;
using halvoro::app::board_zone;
using halvoro::app::effective_now;
using halvoro::data::LocalTime;
using halvoro::data::Moment;

namespace {
Moment utc(int y, unsigned m, unsigned d, int h, int min, int s = 0) {
  return Moment(sys_days(year_month_day(year(y), month(m), day(d))) + hours(h) + minutes(min) + seconds(s));
}
}  // namespace

TEST(EffectiveNow, TableInNewYork) {
  const auto& ny = *date::locate_zone("America/New_York");
  struct Case {
    const char* what;
    Moment now;
    std::int32_t day_offset;
    std::optional<LocalTime> override_;
    Moment expected;
  };
  // New York is five hours behind UTC in winter, so 08:15 there is 13:15 UTC. At 03:00 UTC on the
  // 17th it is still 22:00 on the 16th, which is the date the override applies to. With an offset
  // of two days, 20:00 on the 18th is 01:00 UTC on the 19th.
  const Case cases[] = {
      {"no offsets", utc(2026, 12, 16, 15, 0, 7), 0, std::nullopt, utc(2026, 12, 16, 15, 0, 7)},
      {"three days ahead", utc(2026, 12, 16, 15, 0, 7), 3, std::nullopt, utc(2026, 12, 19, 15, 0, 7)},
      {"a day back", utc(2026, 12, 16, 15, 0), -1, std::nullopt, utc(2026, 12, 15, 15, 0)},
      {"override on today's local date", utc(2026, 12, 16, 15, 0), 0, LocalTime::hms(8, 15),
       utc(2026, 12, 16, 13, 15)},
      {"local date is still yesterday in UTC terms", utc(2026, 12, 17, 3, 0), 0, LocalTime::hms(8, 0),
       utc(2026, 12, 16, 13, 0)},
      {"override with a day offset", utc(2026, 12, 16, 15, 0), 2, LocalTime::hms(20, 0), utc(2026, 12, 19, 1, 0)},
      // 2026-03-08 02:00 EST jumps to 03:00 EDT: 02:30 does not exist, the board shows 03:30 EDT.
      {"spring-forward gap", utc(2026, 3, 8, 12, 0), 0, LocalTime::hms(2, 30), utc(2026, 3, 8, 7, 30)},
      // 2026-11-01 01:30 happens twice: the first (EDT) is taken.
      {"fall-back overlap", utc(2026, 11, 1, 12, 0), 0, LocalTime::hms(1, 30), utc(2026, 11, 1, 5, 30)},
  };
  for (const auto& c : cases) EXPECT_EQ(effective_now(c.now, c.day_offset, c.override_, ny), c.expected) << c.what;
}

TEST(EffectiveNow, UnknownZoneUsesTheDeviceZone) {
  const auto* jerusalem = date::locate_zone("Asia/Jerusalem");
  halvoro::data::set_device_zone_for_testing(jerusalem);
  halvoro::config::AppConfig config;
  config.timezone = "Not/AZone";
  // Compares addresses, so the fallback must return the very zone object that was set for the
  // device.
  EXPECT_EQ(&board_zone(config), jerusalem);
  // 12:00 in Jerusalem in December is 10:00 UTC.
  EXPECT_EQ(effective_now(utc(2026, 12, 16, 15, 0), 0, LocalTime::hms(12, 0), board_zone(config)),
            utc(2026, 12, 16, 10, 0));
  config.timezone = "America/New_York";
  EXPECT_EQ(board_zone(config).name(), "America/New_York");
  halvoro::data::set_device_zone_for_testing(nullptr);
}

TEST(EffectiveNow, FarOffsetsStayInsideTheCalendar) {
  const auto& ny = *date::locate_zone("America/New_York");
  // These offsets are millions of years in days, far outside what std::chrono::year can hold, so
  // they have to be limited before a date is made from them.
  for (std::int32_t offset : {INT32_MAX, INT32_MIN}) {
    for (auto override_ : {std::optional<LocalTime>{}, std::optional<LocalTime>{LocalTime::hms(9, 0)}}) {
      const auto d = year_month_day(floor<days>(effective_now(utc(2026, 12, 16, 15, 0), offset, override_, ny)));
      EXPECT_GE(d.year(), year(1900));
      EXPECT_LE(d.year(), year(2200));
    }
  }
}

// The frame's zone is looked up once and again only when the configured name or the device's zone
// changes; each answer is the one board_zone gives.
TEST(EffectiveNow, ZoneCacheLooksUpOnlyWhenItsInputsChange) {
  halvoro::app::BoardZoneCache cache;
  halvoro::config::AppConfig config;
  config.timezone = "America/New_York";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(&cache.get(config), &board_zone(config));
  EXPECT_EQ(cache.lookups(), 1u);

  // With no name configured the device's zone decides, so from here a change of that zone must be
  // noticed as well.
  config.timezone.reset();
  const auto* jerusalem = date::locate_zone("Asia/Jerusalem");
  const auto* tokyo = date::locate_zone("Asia/Tokyo");
  halvoro::data::set_device_zone_for_testing(jerusalem);
  EXPECT_EQ(&cache.get(config), jerusalem);
  EXPECT_EQ(&cache.get(config), jerusalem);
  halvoro::data::set_device_zone_for_testing(tokyo);
  EXPECT_EQ(&cache.get(config), tokyo);
  config.timezone = "Not/AZone";
  EXPECT_EQ(&cache.get(config), tokyo);
  // New York, Jerusalem, Tokyo and the unknown name make four lookups. The repeated request for
  // Jerusalem adds none, while the unknown name counts although its answer is still Tokyo.
  EXPECT_EQ(cache.lookups(), 4u);
  halvoro::data::set_device_zone_for_testing(nullptr);
}
