#include "src/data/prayer_notes.h"

#include <gtest/gtest.h>

namespace halvoro::data {
namespace {

using namespace date::literals;
using Notes = std::vector<std::string>;

constexpr std::string_view WIND = "משיב הרוח";
constexpr std::string_view DEW = "מוריד הטל";
constexpr std::string_view RAIN = "ותן טל ומטר";
constexpr std::string_view BLESSING = "ותן ברכה";

TEST(PrayerNotes, DiasporaRainPrayerStart) {
  struct Case {
    date::sys_days any_day_of_year;
    date::sys_days start;
  };
  const Case cases[] = {
      {2025_y / 10 / 1, 2025_y / 12 / 5},  // 2026 is no leap year
      {2026_y / 3 / 1, 2025_y / 12 / 5},   // same Hebrew year, later civil year
      {2023_y / 10 / 1, 2023_y / 12 / 6},  // 2024 is a leap year
      {2020_y / 10 / 1, 2020_y / 12 / 6},  // 5 December 2020 is a Saturday
      {2026_y / 10 / 1, 2026_y / 12 / 6},  // 5 December 2026 is a Saturday
      {2031_y / 10 / 1, 2031_y / 12 / 7},  // 6 December 2031 (before leap 2032) is a Saturday
  };
  for (const auto& c : cases) EXPECT_EQ(diaspora_rain_prayer_start(c.any_day_of_year), c.start);
}

TEST(PrayerNotes, SeasonalInsertions) {
  struct Case {
    date::sys_days day;
    bool israel;
    std::string_view first, second;
  };
  const Case cases[] = {
      {2025_y / 10 / 13, false, DEW, BLESSING},    // 21 Tishrei
      {2025_y / 10 / 14, false, WIND, BLESSING},   // 22 Tishrei
      {2025_y / 10 / 14, true, WIND, BLESSING},
      {2025_y / 10 / 28, true, WIND, BLESSING},    // 6 Cheshvan
      {2025_y / 10 / 29, true, WIND, RAIN},        // 7 Cheshvan
      {2025_y / 10 / 29, false, WIND, BLESSING},
      {2025_y / 12 / 1, false, WIND, BLESSING},
      {2025_y / 12 / 4, false, WIND, BLESSING},
      {2025_y / 12 / 5, false, WIND, RAIN},
      {2020_y / 12 / 5, false, WIND, BLESSING},    // the Saturday start moves to Sunday
      {2020_y / 12 / 6, false, WIND, RAIN},
      {2026_y / 1 / 10, false, WIND, RAIN},
      {2026_y / 3 / 31, false, WIND, RAIN},        // 13 Nissan
      {2026_y / 4 / 1, true, WIND, RAIN},          // 14 Nissan
      {2026_y / 4 / 2, false, DEW, BLESSING},      // 15 Nissan
      {2026_y / 4 / 2, true, DEW, BLESSING},
      {2026_y / 7 / 1, true, DEW, BLESSING},
      {2026_y / 9 / 11, false, DEW, BLESSING},     // 29 Elul
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << date::format("%F", c.day) << (c.israel ? " israel" : " diaspora"));
    auto notes = prayer_notes(c.day, c.israel);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], c.first);
    EXPECT_EQ(notes[1], c.second);
  }
}

TEST(PrayerNotes, Tachanun) {
  struct Case {
    date::sys_days day;
    bool israel;
    bool omitted;
  };
  const Case cases[] = {
      {2026_y / 1 / 17, false, true},   // Saturday
      {2026_y / 1 / 14, false, false},  // an ordinary Wednesday
      {2026_y / 3 / 24, false, true},   // 6 Nissan
      {2025_y / 12 / 16, false, true},  // Chanukah
      {2026_y / 3 / 3, false, true},    // Purim
      {2026_y / 3 / 4, false, true},    // Shushan Purim
      {2026_y / 9 / 11, false, true},   // 29 Elul
      {2026_y / 9 / 20, false, true},   // 9 Tishrei
      {2026_y / 9 / 14, false, false},  // Fast of Gedaliah
      {2026_y / 3 / 2, false, false},   // Fast of Esther
      {2025_y / 12 / 30, false, false}, // Tenth of Teves
      {2026_y / 7 / 23, false, false},  // Tisha B'Av
      {2026_y / 1 / 19, false, true},   // Rosh Chodesh Shvat
      {2026_y / 2 / 2, false, true},    // Tu BiShvat
      {2025_y / 10 / 6, false, true},   // 14 Tishrei
      {2025_y / 10 / 16, false, true},  // 24 Tishrei, Isru Chag in the diaspora
      {2025_y / 10 / 16, true, false},
      {2025_y / 10 / 15, true, true},   // 23 Tishrei, Isru Chag in Israel
      {2026_y / 5 / 5, false, true},    // Lag BaOmer
      {2026_y / 5 / 1, false, true},    // Pesach Sheni
      {2026_y / 5 / 28, false, true},   // 12 Sivan
      {2026_y / 5 / 29, false, false},  // 13 Sivan
      {2026_y / 7 / 29, false, true},   // Tu B'Av
      {2027_y / 2 / 21, false, true},   // Purim Katan
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << date::format("%F", c.day) << (c.israel ? " israel" : " diaspora"));
    EXPECT_EQ(tachanun_omitted(c.day, c.israel), c.omitted);
    auto notes = prayer_notes(c.day, c.israel);
    EXPECT_EQ(notes.size(), c.omitted ? 3u : 2u);
    if (c.omitted) {
      EXPECT_EQ(notes.back(), NO_TACHANUN_NOTE);
    }
  }
}

TEST(PrayerNotes, JoinedText) {
  EXPECT_EQ(prayer_notes_text(2026_y / 1 / 17, false), "משיב הרוח • ותן טל ומטר • א\"א תחנון");
  EXPECT_EQ(prayer_notes_text(2026_y / 7 / 1, false), "מוריד הטל • ותן ברכה");
}

}  // namespace
}  // namespace halvoro::data
