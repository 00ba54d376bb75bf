// The Hebrew calendar notices of the board: weekly portion, coming Rosh Chodesh, Shabbat Mevarchim,
// the next festival or fast, Tu BiShvat and the molad of the coming month. Every text is Hebrew
// whatever the board language and is empty when it does not apply.
#pragma once

#include "lib/hebrew_calendar/observances.h"
#include "lib/hebrew_calendar/readings.h"
#include "src/data/hebrew_date.h"

#include <date/tz.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoro::data {

// The notices ask nothing of years before this one.
inline constexpr int FIRST_NOTICE_YEAR = 3764;

inline constexpr std::string_view ROSH_CHODESH_DAY_PREFIX = "ר\"ח ביום ";
inline constexpr std::string_view ROSH_CHODESH_MONTH_PREFIX = "ר\"ח ";

// Texts shown for the library's festival days and portions.
std::string_view festival_name(hebcal::Festival festival);
// Empty for the observances the festival search passes over.
std::string_view observance_name(hebcal::Observance observance);
std::string_view parsha_name(hebcal::Parsha parsha);
std::string_view special_reading_name(hebcal::SpecialReading reading);

// The next month's Rosh Chodesh seen from today: one or two days.
struct ComingRoshChodesh {
  HebrewDate month_start;            // day 1 of the next month
  std::vector<HebrewDate> days;      // day 30 of this month when it has one, then day 1
  long days_ahead = 0;               // first day's civil date minus the local date
  std::vector<std::string_view> weekday_names;  // equal neighbours collapsed
};

// Elul leads to Tishrei of the next year.
std::optional<ComingRoshChodesh> coming_rosh_chodesh(date::sys_days local_date);

std::string rosh_chodesh_text(date::sys_days local_date);
std::string mevarchim_text(date::sys_days local_date);
std::string upcoming_text(date::sys_days local_date, bool israel);
std::string parsha_text(date::sys_days local_date, bool israel);
std::string special_day_text(date::sys_days local_date);
// Empty when there is no molad line to show.
std::string molad_line(date::sys_days local_date, const date::time_zone& zone);

struct CalendarNotices {
  std::string parsha_text;
  std::string special_day_text;
  std::string rosh_chodesh_text;
  std::string mevarchim_text;
  std::string upcoming_text;
  std::string molad_line;
};

CalendarNotices calendar_notices(date::sys_days local_date, bool israel, const date::time_zone& zone);

}  // namespace halvoro::data
