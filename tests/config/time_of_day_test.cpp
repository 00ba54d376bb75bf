/*
 * Runs tables of accepted and refused texts through a clock-time parser and a time zone lookup.
 * Each time text also goes through the yes-or-no check, which has to agree with the parser.
 */
#include "src/config/time_of_day.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace halvoro::config;

TEST(TimeOfDay, StrictHourColonMinute) {
  struct Row {
    std::string text;
    std::optional<TimeOfDay> expected;
  };
  // White space is dropped at the ends but not beside the colon, and the hour may have one digit
  // while the minute needs two. The U+3000 literal is split because \x80 would otherwise take the
  // following 2 and 1 as more hex digits.
  const Row rows[] = {
      {"07:05", TimeOfDay{7, 5}},
      {"7:05", TimeOfDay{7, 5}},
      {"00:00", TimeOfDay{0, 0}},
      {"23:59", TimeOfDay{23, 59}},
      {" 07:05 ", TimeOfDay{7, 5}},
      {"\xE3\x80\x80" "21:30\t\n", TimeOfDay{21, 30}},  // U+3000 counts as white space
      {"24:00", std::nullopt},
      {"23:60", std::nullopt},
      {"07:00:00", std::nullopt},
      {"7.05", std::nullopt},
      {"07:5", std::nullopt},
      {"007:05", std::nullopt},
      {":05", std::nullopt},
      {"07:", std::nullopt},
      {"07-05", std::nullopt},
      {"07 :05", std::nullopt},
      {"07: 05", std::nullopt},
      {"+7:05", std::nullopt},
      {"\xD9\xA7:05", std::nullopt},  // Arabic-Indic digit seven
      {"07:05pm", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_time_of_day(row.text), row.expected) << '"' << row.text << '"';
    EXPECT_EQ(is_time_of_day(row.text), row.expected.has_value()) << '"' << row.text << '"';
  }
}

TEST(TimeZones, ExactNamesOfTheSystemDatabase) {
  for (const char* known : {"America/New_York", "Asia/Jerusalem", "Europe/London", "UTC"}) {
    EXPECT_TRUE(is_known_time_zone(known)) << known;
  }
  for (const char* unknown : {"", "america/new_york", "America/New_York ", " America/New_York", "Mars/Olympus",
                              "America/", "../../etc/passwd"}) {
    EXPECT_FALSE(is_known_time_zone(unknown)) << '"' << unknown << '"';
  }
  // The explicit length 5 keeps the NUL and the x in the view; a plain C string would end after
  // UTC, which is a known name.
  EXPECT_FALSE(is_known_time_zone(std::string_view("UTC\0x", 5)));
}
