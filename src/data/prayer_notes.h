// The daily prayer notes that open the status line: the seasonal insertions of the Amidah and,
// on days without it, the Tachanun note.
#pragma once

#include <date/date.h>

#include <string>
#include <string_view>
#include <vector>

namespace halvoro::data {

inline constexpr std::string_view NO_TACHANUN_NOTE = "א\"א תחנון";
inline constexpr std::string_view PRAYER_NOTE_SEPARATOR = " • ";

// The diaspora's first day of "ותן טל ומטר" in the winter of the Hebrew year that holds `local_date`.
date::sys_days diaspora_rain_prayer_start(date::sys_days local_date);

bool tachanun_omitted(date::sys_days local_date, bool israel);

// Two or three notes, in order.
std::vector<std::string> prayer_notes(date::sys_days local_date, bool israel);
// The notes joined by " • ".
std::string prayer_notes_text(date::sys_days local_date, bool israel);

}  // namespace halvoro::data
