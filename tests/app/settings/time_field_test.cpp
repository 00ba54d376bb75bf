/*
 * Checks how a time kept as text turns into the hour, minute and AM/PM of the pickers and back.
 * time_field_choice reads the text, or gives nothing where the config's validation also objects.
 * canonical_time_text writes a choice as 24-hour HH:MM, and commit_time_field puts that form into
 * the text only if the picked choice differs from the shown one.
 */
#include "src/app/settings/pages/time_field.h"

#include <gtest/gtest.h>

#include "src/config/app_config.h"

using namespace halvoro;
using halvoro::app::settings::canonical_time_text;
using halvoro::app::settings::commit_time_field;
using halvoro::app::settings::time_field_choice;
using halvoro::app::settings::TimeFieldChoice;

TEST(TimeFieldReading, ShowsTwelveHourPickersForTextsThatReadAsTimes) {
  struct Case {
    const char* text;
    TimeFieldChoice shown;
  };
  // Hour 0 shows as 12 AM and hour 12 as 12 PM; later hours lose 12, so 19:45 shows as 7:45 PM.
  const Case cases[] = {
      {"19:45", {7, 45, true}},   {"00:00", {12, 0, false}}, {"12:30", {12, 30, true}},
      {" 07:05 ", {7, 5, false}}, {"11:59", {11, 59, false}}, {"23:59", {11, 59, true}},
      {"7:05", {7, 5, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto shown = time_field_choice(c.text);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, c.shown);
  }
}

TEST(TimeFieldReading, AgreesWithTheValidationOnWhatIsNotATime) {
  for (const char* text : {"", "8:15 AM", "7.30", "07:45:00", "24:00", "12:60", "07:5", "\xff:00", "07:\xc3"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(time_field_choice(text).has_value());
    // The field's text face and the validation's message must show for the same texts.
    auto config = config::AppConfig::defaults();
    config.services.mincha = {text};
    EXPECT_FALSE(config.validation_errors().empty());
  }
}

TEST(TimeFieldWriting, CanonicalTextOfAChoice) {
  struct Case {
    TimeFieldChoice choice;
    const char* text;
  };
  // 12 AM becomes hour 0 and 12 PM stays 12; other PM hours gain 12, so 7:05 PM is written 19:05.
  const Case cases[] = {
      {{12, 0, false}, "00:00"}, {{12, 5, false}, "00:05"}, {{12, 30, true}, "12:30"},
      {{7, 5, true}, "19:05"},   {{7, 5, false}, "07:05"},  {{11, 59, true}, "23:59"},
      {{7, 75, false}, "07:59"},  // a minute above the range counts as its end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_time_text(c.choice), c.text);
  }
}

TEST(TimeFieldWriting, KeepsTheTextByteForByteUntilAPickerChanges) {
  std::string time = " 07:05 ";
  // Committing an unchanged choice frame after frame must not tidy the text, or merely showing the
  // field would alter the draft.
  for (int frame = 0; frame < 3; ++frame) {
    const auto shown = time_field_choice(time);
    ASSERT_TRUE(shown.has_value());
    commit_time_field(time, *shown, *shown);
    EXPECT_EQ(time, " 07:05 ");
  }

  struct Case {
    const char* before;
    // Takes the choice by value, so the shown one stays as it was for commit_time_field to compare
    // with.
    TimeFieldChoice (*pick)(TimeFieldChoice);
    const char* after;
  };
  // One changed part rewrites the whole text, so the first row loses its spaces as well. The last
  // row picks the hour already shown, so 7:05 does not gain a leading zero.
  const Case cases[] = {
      {" 07:05 ", [](TimeFieldChoice c) { c.pm = true; return c; }, "19:05"},
      {"07:30", [](TimeFieldChoice c) { c.hour = 12; return c; }, "00:30"},       // 12 with AM
      {"12:10", [](TimeFieldChoice c) { c.pm = false; return c; }, "00:10"},
      {"00:10", [](TimeFieldChoice c) { c.pm = true; return c; }, "12:10"},       // PM with 12
      {"7:05", [](TimeFieldChoice c) { c.minute = 75; return c; }, "07:59"},      // typed 75
      {"7:05", [](TimeFieldChoice c) { c.hour = 7; return c; }, "7:05"},          // same hour picked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    std::string text = c.before;
    const auto shown = time_field_choice(text);
    ASSERT_TRUE(shown.has_value());
    commit_time_field(text, *shown, c.pick(*shown));
    EXPECT_EQ(text, c.after);
  }
}
