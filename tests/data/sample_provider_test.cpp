/*
 * Checks which rows a SampleProvider marks as next around a given moment, and the fixed texts it
 * fills in whatever the time. The fixture sets the device zone to Asia/Jerusalem, so a moment
 * built from a local wall time reads back as that same clock time. Both tests then call get() with
 * a moment and a ticker string and compare fields of the result.
 */
#include "src/data/sample_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/data/device_zone.h"

using namespace std::chrono;
using namespace halvoro::data;

namespace {

// Reduces the rows to their is_next flags in order, so one comparison shows both that a row is
// marked and that no other row is.
std::vector<bool> marks(const std::vector<TimeRow>& rows) {
  std::vector<bool> out;
  for (const auto& r : rows) out.push_back(r.is_next);
  return out;
}

class SampleProviderTest : public ::testing::Test {
 protected:
  // The expected clock texts depend on this zone: local(6, 0) is 04:00 UTC and reads as 6:00:00 am
  // only at UTC+2. TearDown passes nullptr so that the override does not outlast the test.
  void SetUp() override { set_device_zone_for_testing(find_zone("Asia/Jerusalem")); }
  void TearDown() override { set_device_zone_for_testing(nullptr); }
  // A local wall time in Jerusalem in winter (UTC+2).
  static Moment local(int h, int m) { return Moment{sys_days{2026y / February / 2} + hours(h - 2) + minutes(m)}; }
};

}  // namespace

// Each list has its own next row. At 6:00 that is the 6:13 row of the zmanim, the 6:30 service and
// the 6:15 class.
TEST_F(SampleProviderTest, RowsMarkedAroundTheLiveClock) {
  SampleProvider provider;
  const auto morning = provider.get(local(6, 0), "ticker");
  EXPECT_EQ(marks(morning.zmanim), (std::vector<bool>{false, true, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(morning.services.front().time_text, "6:30 am");
  EXPECT_TRUE(morning.services.front().is_next);
  EXPECT_EQ(morning.classes.front().time_text, "6:15 am");
  EXPECT_TRUE(morning.classes.front().is_next);
  EXPECT_EQ(morning.zmanim[1].time_text, "6:13");
  EXPECT_EQ(morning.zmanim[4].time_text, "12:10");
  EXPECT_EQ(morning.clock_text, "6:00:00 am");
  EXPECT_EQ(morning.weekday_en, "Monday");
  EXPECT_EQ(morning.civil_date_text, "February 2, 2026");

  // By 22:00 the last row of each list has passed. The mark does not wrap round to the first row
  // of the following day.
  const auto night = provider.get(local(22, 0), "ticker");
  for (const auto* rows : {&night.zmanim, &night.services, &night.classes}) {
    for (const auto& r : *rows) EXPECT_FALSE(r.is_next) << r.label;
  }
}

TEST_F(SampleProviderTest, FixedContent) {
  SampleProvider provider;
  const auto d = provider.get(local(12, 0), "  the configured ticker ");
  EXPECT_EQ(d.ticker_line, "  the configured ticker ");
  EXPECT_FALSE(d.sof_zman_ksh_countdown.has_value());
  EXPECT_EQ(d.zmanim.size(), 10u);
  EXPECT_EQ(d.zmanim.front().label, "עלות השחר");
  EXPECT_EQ(d.zmanim.back().label, "צאת הכוכבים");
  EXPECT_EQ(d.services.size(), 7u);
  EXPECT_EQ(d.services[3].label, "מנחה חול");
  EXPECT_EQ(d.services[3].time_text, "5:00 pm");
  EXPECT_EQ(d.classes.size(), 4u);
  EXPECT_EQ(d.upcoming_text, "ר\"ח ביום ג׳ וביום ד׳");
  EXPECT_EQ(d.parsha_text, "יתרו");
  EXPECT_EQ(d.hebrew_date_text, "ט״ו שבט תשפ״ו");
  EXPECT_EQ(d.special_day_text, "ראש השנה לאילנות");
  EXPECT_EQ(d.hayom_yom_he_title, "היום יום");
  EXPECT_EQ(d.hayom_yom_he, "\u2026");
  EXPECT_EQ(d.hayom_yom_en_title, "HAYOM YOM");
  EXPECT_TRUE(d.hayom_yom_en.ends_with("\u2026"));
  EXPECT_EQ(d.bottom_status, "משיב הרוח • ותן טל ומטר • א\"א תחנון");
  EXPECT_EQ(d.tehillim, "77-78");
  // Asserted rather than expected, because the next line indexes the second entry, which is
  // present but empty.
  ASSERT_EQ(d.mispalelim.size(), 2u);
  EXPECT_TRUE(d.mispalelim[1].empty());
  EXPECT_TRUE(d.jewish_history.empty() && d.daily_thought.empty() && d.laws_and_customs.empty());
  EXPECT_TRUE(d.mevarchim_text.empty() && d.shabbat_ends_text.empty() && d.candle_lighting_text.empty());
  EXPECT_FALSE(d.show_jewish_history_panel || d.show_daily_thought_panel || d.show_laws_and_customs_panel);
  EXPECT_EQ(std::count(d.shiurei_limud.begin(), d.shiurei_limud.end(), '\n'), 6);  // seven lines
}
