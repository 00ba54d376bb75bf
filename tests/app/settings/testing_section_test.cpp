// The Advanced page's Testing section: typed overrides, the jump before the latest Shema on boards
// of either language, "Now" in the board's zone, and the day offset's range.
#include <date/tz.h>
#include <gtest/gtest.h>

#include "app/settings/section_window.h"
#include "src/app/settings/editor/test_mode.h"
#include "src/data/device_zone.h"

namespace halvoro::app::settings {
namespace {

using data::LocalTime;
using halvoro::testing::SectionWindow;

TEST(TestingSection, TypedTimes) {
  // Spaces, tabs and newlines around the text are ignored, the hour may be a single digit, and
  // seconds left out count as zero. The rest must fail as a whole: a suffix, a part past its
  // range, a missing colon, or a colon with nothing after it gives no time instead of a partly
  // read one.
  const std::vector<std::pair<std::string, std::optional<LocalTime>>> cases = {
      {"  7:05 ", LocalTime::hms(7, 5, 0)},
      {"19:30:15", LocalTime::hms(19, 30, 15)},
      {"00:00", LocalTime::hms(0, 0, 0)},
      {"23:59:59", LocalTime::hms(23, 59, 59)},
      {"\t07:05:09\n", LocalTime::hms(7, 5, 9)},
      {"7:05 pm", std::nullopt},
      {"25:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12:30:60", std::nullopt},
      {"", std::nullopt},
      {"1230", std::nullopt},
      {"12:", std::nullopt},
      {"12:30:", std::nullopt},
      {"123:00", std::nullopt},
      {"-1:00", std::nullopt},
      {"\xff:00", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time_override(text), expected) << text;
}

TEST(TestingSection, TwoMinutesBeforeTheLatestShema) {
  // The whole seconds count back by 120 and stop at zero: 00:01:59 is second 119, so it gives
  // 00:00:00 and does not wrap to the evening before, while 00:02:00 lands on zero exactly.
  const std::vector<std::pair<LocalTime, LocalTime>> cases = {
      {LocalTime::hms(9, 14, 30), LocalTime::hms(9, 12, 30)},
      {LocalTime::hms(9, 14, 30, 750'000'000), LocalTime::hms(9, 12, 30)},  // no fraction
      {LocalTime::hms(0, 2, 0), LocalTime::hms(0, 0, 0)},
      {LocalTime::hms(0, 1, 59), LocalTime::hms(0, 0, 0)},  // never before midnight
      {LocalTime::hms(10, 0, 0), LocalTime::hms(9, 58, 0)},
  };
  for (const auto& [shema, expected] : cases) EXPECT_EQ(two_minutes_before(shema), expected) << hms_text(shema);

  const auto row = [](std::string label, LocalTime t) { return data::TimeRow{"", std::move(label), t, false}; };
  // The last row of the third board is Chatzos and yields nothing, so the lookup cannot simply
  // take a board's last time.
  const std::vector<std::pair<std::vector<data::TimeRow>, std::optional<LocalTime>>> boards = {
      {{row("Sunrise", LocalTime::hms(6, 0)), row("Latest Shema (A.Z.)", LocalTime::hms(9, 14, 30))},
       LocalTime::hms(9, 14, 30)},
      {{row("זריחת החמה", LocalTime::hms(6, 0)), row("סזק\"ש אדמו\"ר הזקן", LocalTime::hms(9, 15))},
       LocalTime::hms(9, 15)},
      {{row("Sunrise", LocalTime::hms(6, 0)), row("Chatzos", LocalTime::hms(12, 0))}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [zmanim, expected] : boards) EXPECT_EQ(latest_shema_time(zmanim), expected);
}

TEST(TestingSection, ButtonsSetTheOverrideTheFieldAndTheResultLine) {
  SectionWindow w([](OwnerCenterEnv& env) { testing_section(env); });
  // No Shema time is set yet, so the button is disabled and clicking it must leave the override
  // empty.
  EXPECT_FALSE(w.h.find("szk")->enabled);
  w.h.click("szk");
  EXPECT_FALSE(w.time_override);

  w.time_override_text = " 7:05 ";
  w.h.click("apply");
  EXPECT_EQ(w.time_override, LocalTime::hms(7, 5));
  EXPECT_EQ(w.editor.testing_message, std::optional<std::string>("Time override set: 07:05:00"));
  EXPECT_EQ(w.time_override_text, " 7:05 ");
  // A text that does not parse changes only the message; the 07:05 applied before stays in force.
  w.time_override_text = "7:05 pm";
  w.h.click("apply");
  EXPECT_EQ(w.time_override, LocalTime::hms(7, 5));
  EXPECT_EQ(w.editor.testing_message, std::optional<std::string>("Invalid time. Use HH:MM or HH:MM:SS (24h)."));
  w.h.frame();
  EXPECT_TRUE(w.h.has_label("Invalid time. Use HH:MM or HH:MM:SS (24h)."));

  w.shema_time = LocalTime::hms(9, 14, 30);
  // The draw callback passes shema_time on each frame, so this frame draws the button with the new
  // time before the click.
  w.h.frame();
  w.h.click("szk");
  EXPECT_EQ(w.time_override, LocalTime::hms(9, 12, 30));
  // Unlike apply, which leaves the typed text alone, the jump writes its result into the field.
  EXPECT_EQ(w.time_override_text, "09:12:30");
  EXPECT_EQ(w.editor.testing_message, std::optional<std::string>("Jumped to 2 minutes before Sof Zman Krias Shema."));

  w.day_offset = 9000;
  w.h.frame();
  EXPECT_EQ(w.day_offset, 9000);  // shown at the field's end, left as it is
  EXPECT_EQ(w.h.find("day_offset")->value, "4000");
  w.h.click("reset_day");
  EXPECT_EQ(w.day_offset, 0);
  // Resetting the day leaves the time override from the jump in place.
  EXPECT_EQ(w.time_override, LocalTime::hms(9, 12, 30));

  w.h.click("clear");
  EXPECT_FALSE(w.time_override);
  EXPECT_EQ(w.time_override_text, "");
  EXPECT_EQ(w.editor.testing_message, std::optional<std::string>("Time override cleared."));
}

TEST(TestingSection, NowIsTheWallClockOfTheBoardsZone) {
  // A device zone far from the board's: the override must be the board's time of day.
  const auto* device = data::find_zone("Pacific/Kiritimati");  // UTC+14
  const auto* board = data::find_zone("America/New_York");
  ASSERT_TRUE(device && board);
  // New York is 18 or 19 hours behind this zone, so a time taken from the device zone could not
  // pass the five second tolerance below.
  data::set_device_zone_for_testing(device);
  SectionWindow w([](OwnerCenterEnv& env) { testing_section(env); });
  w.zone = board;
  w.h.frame();
  w.h.click("now");
  // The device zone outlives this test, so it is put back before the next ASSERT, which would
  // leave the function on failure.
  data::set_device_zone_for_testing(nullptr);
  ASSERT_TRUE(w.time_override);
  const LocalTime expected = wall_clock_time(std::chrono::system_clock::now(), *board);
  const auto apart = std::abs(expected.seconds() - w.time_override->seconds());
  // The clock is read again after the click, so a few seconds may lie between the two times.
  // Around midnight they fall on either side of the wrap: 23:59:59 and 00:00:02 are 86397 seconds
  // apart by subtraction, yet only three in truth.
  EXPECT_TRUE(apart <= 5 || apart >= 86400 - 5) << hms_text(*w.time_override) << " vs " << hms_text(expected);
  EXPECT_EQ(w.time_override_text, hms_text(*w.time_override));
  EXPECT_EQ(w.editor.testing_message, std::optional<std::string>("Time override set to now."));

  // The wall clock itself, at a known instant, keeps its fraction.
  using namespace std::chrono;
  // New York is on daylight time in July, four hours behind UTC, so 16:05 UTC is 12:05 there.
  const data::Moment at = sys_days(year(2026) / 7 / 1) + hours(16) + minutes(5) + milliseconds(250);
  EXPECT_EQ(wall_clock_time(at, *board), LocalTime::hms(12, 5, 0, 250'000'000));
}

}  // namespace
}  // namespace halvoro::app::settings
