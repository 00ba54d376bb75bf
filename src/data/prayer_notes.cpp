/*
 * Derives the day's prayer notes from its Hebrew date, with civil dates used only for the
 * diaspora's start of the rain request. The notes come in a fixed order: the wind or dew phrase,
 * the rain or blessing phrase, then the Tachanun note when tachanun_omitted says so. The text form
 * joins that same list.
 */
#include "src/data/prayer_notes.h"

#include "lib/hebrew_calendar/observances.h"
#include "src/data/calendar_notices.h"
#include "src/data/hebrew_date.h"

namespace halvoro::data {
namespace {

bool before_15_nissan(const HebrewDate& h) { return h.month == Month::nissan && h.day < 15; }

// Cheshvan to Adar II, or Nissan before the 15th: the winter months outside Tishrei.
bool winter_after_tishrei(const HebrewDate& h) {
  // The range test relies on the Month values running in order from Cheshvan to Adar II.
  return (h.month >= Month::cheshvan && h.month <= Month::adar_2) || before_15_nissan(h);
}

bool gregorian_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

date::sys_days diaspora_rain_prayer_start(date::sys_days local_date) {
  HebrewDate today = hebrew_date_of(local_date);
  // The Hebrew year begins in autumn, so the civil year of its first day is the one whose December
  // is meant, even when local_date is already in the next civil year.
  int civil_year = int(date::year_month_day{hebcal::new_year(today.year)}.year());
  // The start is a day later before a civil leap year: December 6 in 2023, because 2024 is one. In
  // 2020 December 5 was a Saturday, so the step below moves it to the 6th.
  unsigned day = gregorian_leap(civil_year + 1) ? 6 : 5;
  date::sys_days start = date::year{civil_year} / date::December / date::day{day};
  if (weekday_index(start) == SATURDAY_INDEX) start += date::days{1};
  return start;
}

bool tachanun_omitted(date::sys_days local_date, bool israel) {
  if (weekday_index(local_date) == SATURDAY_INDEX) return true;
  HebrewDate today = hebrew_date_of(local_date);
  if (today.month == Month::nissan) return true;
  if ((today.month == Month::elul && today.day == 29) || (today.month == Month::tishrei && today.day == 9)) return true;
  // Years before the first notice year are answered without consulting the observance entries.
  if (today.year < FIRST_NOTICE_YEAR) return false;
  // One entry is enough if it is a festival or is no fast. A day whose entries are all fasts
  // without the festival flag keeps Tachanun.
  for (const auto& entry : hebcal::entries_on(today, israel ? hebcal::Reckoning::israel : hebcal::Reckoning::diaspora))
    if (entry.is_festival || !hebcal::is_fast(entry.observance)) return true;
  return false;
}

std::vector<std::string> prayer_notes(date::sys_days local_date, bool israel) {
  HebrewDate h = hebrew_date_of(local_date);
  std::vector<std::string> notes;
  bool winter = winter_after_tishrei(h) || (h.month == Month::tishrei && h.day >= 22);
  notes.emplace_back(winter ? "משיב הרוח" : "מוריד הטל");

  bool rain;
  if (h.month == Month::tishrei || winter_after_tishrei(h)) {
    if (israel) {
      // In Israel the request starts on 7 Cheshvan, so all of Tishrei is still without it.
      rain = h.month != Month::tishrei && !(h.month == Month::cheshvan && h.day < 7);
    } else {
      rain = local_date >= diaspora_rain_prayer_start(local_date);
    }
  } else {
    rain = false;  // from 15 Nissan to the end of Elul
  }
  notes.emplace_back(rain ? "ותן טל ומטר" : "ותן ברכה");

  if (tachanun_omitted(local_date, israel)) notes.emplace_back(NO_TACHANUN_NOTE);
  return notes;
}

std::string prayer_notes_text(date::sys_days local_date, bool israel) {
  std::string text;
  for (const auto& note : prayer_notes(local_date, israel)) {
    if (!text.empty()) text += PRAYER_NOTE_SEPARATOR;
    text += note;
  }
  return text;
}

}  // namespace halvoro::data
