/*
 * Checks how service times and configured classes become display rows with a 12-hour time text and
 * a label. Both tests flatten the rows to "time label" strings, so one comparison covers times,
 * labels and order together.
 */
#include "src/data/service_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono;
using halvoro::config::AppConfig;
using halvoro::config::DisplayLanguage;
using halvoro::data::class_rows;
using halvoro::data::service_rows;

TEST(ServiceRows, DefaultTimesInOrderLabelledByLanguage) {
  const auto times = halvoro::schedule::build_service_times(AppConfig::defaults(), 2026y / December / 17, std::nullopt);
  const auto rows = service_rows(times, DisplayLanguage::hebrew);
  std::vector<std::string> shown;
  for (const auto& r : rows) shown.push_back(r.time_text + " " + r.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"6:30 am שחרית", "7:00 am שחרית", "7:45 am שחרית", "5:00 pm מנחה חול",
                                             "5:50 pm מעריב חול", "7:45 pm מעריב חול", "9:30 pm מעריב חול"}));
  for (const auto& t : times) EXPECT_FALSE(t.calculated);
  // The same times are used again, so only the labels can differ. Indexes 0, 3 and 6 pick one row
  // of each kind of service.
  const auto english = service_rows(times, DisplayLanguage::english);
  EXPECT_EQ(english[0].label, "Shacharis");
  EXPECT_EQ(english[3].label, "Mincha");
  EXPECT_EQ(english[6].label, "Maariv");
}

// "7pm" is not readable as a time and its row is dropped, while the leading space in " 19:00" is
// accepted. Both 19:00 entries then compare equal and keep their configured order.
TEST(ClassRows, ReadableTimesSortedStably) {
  halvoro::config::ClassesConfig classes;
  classes.items = {{"20:00", "שיעור"}, {" 19:00", "גמרא"}, {"7pm", "skipped"}, {"19:00", "second at seven"}, {"06:15", "חסידות"}};
  const auto rows = class_rows(classes);
  std::vector<std::string> shown;
  for (const auto& r : rows) shown.push_back(r.time_text + " " + r.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"6:15 am חסידות", "7:00 pm גמרא", "7:00 pm second at seven", "8:00 pm שיעור"}));
}
