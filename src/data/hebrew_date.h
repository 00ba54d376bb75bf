// Hebrew dates, Hebrew numerals and the date texts of the board. Civil dates here are plain
// calendar days (date::sys_days used as a day count, no zone): the local date of the board.
#pragma once

#include "lib/hebrew_calendar/calendar.h"

#include <date/date.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvoro::data {

using hebcal::HebrewDate;
using hebcal::Month;

// Month names by the library's month order (Tishrei = 0 ... Elul = 13).
inline constexpr std::array<std::string_view, 14> MONTH_NAMES = {
    "תשרי", "חשוון", "כסלו", "טבת", "שבט", "אדר", "אדר א׳", "אדר ב׳",
    "ניסן", "אייר", "סיון", "תמוז", "אב", "אלול",
};

// Weekday names from Monday (index 0) to Sunday (index 6).
inline constexpr std::array<std::string_view, 7> WEEKDAY_NAMES_EN = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
};
inline constexpr std::array<std::string_view, 7> WEEKDAY_NAMES_HE = {
    "שני", "שלישי", "רביעי", "חמישי", "שישי", "שבת", "ראשון",
};

inline constexpr int SATURDAY_INDEX = 5;
inline constexpr int SUNDAY_INDEX = 6;

// Hebrew numeral of 1 <= n <= 65535 (geresh after a single letter, gershayim before the last);
// empty for any other n.
std::string hebrew_numeral(std::uint32_t n);

std::string_view month_name(Month month);

// Monday = 0 ... Sunday = 6.
int weekday_index(date::sys_days day);
std::string_view weekday_en(date::sys_days day);
std::string_view weekday_he(date::sys_days day);

// The Hebrew date whose daytime falls on `day` (the Hebrew day that began at the previous nightfall).
HebrewDate hebrew_date_of(date::sys_days day);
// The civil date whose Hebrew date is `date`.
date::sys_days civil_date_of(const HebrewDate& date);

// "February 12, 2026".
std::string civil_date_text(date::sys_days day);
// Day numeral, month name, numeral of the year mod 1000 ("כ״ד שבט תשפ״ו"); a year that is a whole
// thousand has no year part and the text ends after the month.
std::string hebrew_date_text(const HebrewDate& date);

// The local date plus 5 minus the weekday index (today on a Saturday), or plus 6 on a Sunday.
date::sys_days coming_shabbat(date::sys_days day);

}  // namespace halvoro::data
