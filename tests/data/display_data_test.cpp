/*
 * Checks the time helpers behind the display: 12-hour texts, the mark on the next row of a list,
 * and the step from an instant to local time. The local-time tests look zones up by name, take the
 * offset at the given instant, and clamp instants and day offsets to a supported range. The last
 * test follows the order in which the device zone is chosen: a zone set for testing, then TZ, then
 * the system's zone.
 */
#include "src/data/display_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/data/device_zone.h"
#include "support/temp_dir.h"

using namespace std::chrono;
using namespace halvoro::data;

TEST(TimeTexts, TwelveHourDial) {
  struct Case {
    LocalTime time;
    const char* zman;
    const char* service;
    const char* clock;
  };
  // Hours 0 and 12 both show as 12, and 17 shows as 5 without a leading zero. Fractions and
  // unshown seconds are cut, not rounded: one nanosecond before noon still reads 11:59.
  const Case cases[] = {
      {LocalTime::hms(0, 5, 9), "12:05", "12:05 am", "12:05:09 am"},
      {LocalTime::hms(11, 59, 59, 999'999'999), "11:59", "11:59 am", "11:59:59 am"},
      {LocalTime::hms(12, 0), "12:00", "12:00 pm", "12:00:00 pm"},
      {LocalTime::hms(17, 5, 40), "5:05", "5:05 pm", "5:05:40 pm"},
      {LocalTime::hms(23, 59, 59), "11:59", "11:59 pm", "11:59:59 pm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zman_time_text(c.time), c.zman);
    EXPECT_EQ(service_time_text(c.time), c.service);
    EXPECT_EQ(clock_time_text(c.time), c.clock);
  }
}

TEST(MarkNext, FirstRowAtOrAfterNow) {
  auto rows = [](std::vector<LocalTime> times) {
    std::vector<TimeRow> out;
    for (auto t : times) out.push_back({"", "", t, true});
    return out;
  };
  auto marks = [](const std::vector<TimeRow>& r) {
    std::vector<bool> out;
    for (const auto& row : r) out.push_back(row.is_next);
    return out;
  };
  // The two equal times check that a tie marks just the first row, and the last row is out of
  // order on purpose.
  auto list = rows({LocalTime::hms(6, 0), LocalTime::hms(7, 0), LocalTime::hms(7, 0), LocalTime::hms(5, 0)});
  mark_next(list, LocalTime::hms(6, 30));
  EXPECT_EQ(marks(list), (std::vector<bool>{false, true, false, false}));
  // Equal to the second counts; a nanosecond past does not.
  mark_next(list, LocalTime::hms(7, 0));
  EXPECT_EQ(marks(list), (std::vector<bool>{false, true, false, false}));
  // No row is left at or after this time, so the old mark is cleared and nothing wraps round to
  // the first row.
  mark_next(list, LocalTime::hms(7, 0, 0, 1));
  EXPECT_EQ(marks(list), (std::vector<bool>{false, false, false, false}));
  // List order, not time order: the out-of-order last row is never reached first.
  mark_next(list, LocalTime::hms(4, 0));
  EXPECT_EQ(marks(list), (std::vector<bool>{true, false, false, false}));
}

TEST(LocalMoments, OffsetTakenAtTheInstant) {
  const auto* ny = find_zone("America/New_York");
  ASSERT_NE(ny, nullptr);
  // Clocks go forward at 07:00 UTC on 2026-03-08: 01:59:59 EST is followed by 03:00:00 EDT.
  const Moment change{sys_days{2026y / March / 8} + hours(7)};
  // 06:59:59 UTC at -5 hours is 1:59:59, and 07:30 UTC at -4 hours is 3:30, so the hour from 2 to
  // 3 is skipped.
  const auto before = local_moment(change - seconds(1), *ny);
  const auto after = local_moment(change + minutes(30), *ny);
  EXPECT_EQ(clock_time_text(before.time), "1:59:59 am");
  EXPECT_EQ(clock_time_text(after.time), "3:30:00 am");
  EXPECT_EQ(after.offset, hours(-4));
  EXPECT_EQ(after.date, 2026y / March / 8);
  // Names must match in case, and an unknown or empty name gives null instead of throwing.
  EXPECT_EQ(find_zone("america/new_york"), nullptr);
  EXPECT_EQ(find_zone(""), nullptr);
}

TEST(LocalMoments, SupportedRange) {
  const Moment far_future{sys_days{2260y / January / 1}};
  const Moment far_past{sys_days{1700y / January / 1}};
  EXPECT_EQ(year_month_day{floor<days>(clamp_to_supported_range(far_future))}, 2200y / December / 30);
  EXPECT_EQ(year_month_day{floor<days>(clamp_to_supported_range(far_past))}, 1900y / January / 2);
  const Moment inside{sys_days{2026y / June / 1} + hours(5)};
  EXPECT_EQ(clamp_to_supported_range(inside), inside);
  const sys_days today{2026y / June / 1};
  EXPECT_EQ(clamp_day_offset(today, 3), 3);
  // The extreme offsets show that clamping happens without overflow: the sum lands exactly on the
  // last or first supported day.
  EXPECT_EQ(today + days(clamp_day_offset(today, std::numeric_limits<std::int32_t>::max())), sys_days{2200y / December / 30});
  EXPECT_EQ(today + days(clamp_day_offset(today, std::numeric_limits<std::int64_t>::min())), sys_days{1900y / January / 2});
}

TEST(LocalMoments, DeviceZoneSeam) {
  const auto* tokyo = find_zone("Asia/Tokyo");
  ASSERT_NE(tokyo, nullptr);
  const auto* paris = find_zone("Europe/Paris");
  {
    // The leading colon is accepted and not treated as part of the zone name.
    halvoro::testing::ScopedEnv tz("TZ", ":Europe/Paris");
    EXPECT_EQ(&device_zone(), paris);
    // The test zone is global state that outranks TZ. It has to be reset to null, or later tests
    // in the same process would still see Tokyo.
    set_device_zone_for_testing(tokyo);
    EXPECT_EQ(&device_zone(), tokyo);
    set_device_zone_for_testing(nullptr);
    EXPECT_EQ(&device_zone(), paris);
  }
  const date::time_zone* system_zone = nullptr;
  {
    halvoro::testing::ScopedEnv tz("TZ", nullptr);
    // Read again with TZ cleared, so the zone found earlier from TZ must not have been cached. The
    // address is kept for the comparison below.
    system_zone = &device_zone();
  }
  // A TZ that names no zone falls through to the system's zone.
  halvoro::testing::ScopedEnv tz("TZ", "Not/AZone");
  EXPECT_EQ(&device_zone(), system_zone);
}
