// Festival days and weekday observances of a Hebrew year, for Israel or the diaspora.
#pragma once

#include "lib/hebrew_calendar/calendar.h"

#include <cstdint>
#include <vector>

namespace hebcal {

enum class Reckoning : std::uint8_t { diaspora, israel };

// Days of rest and Chol HaMoed. Second days exist only in the diaspora; in Israel Shemini Atzeres
// and Simchas Torah are one day, listed as both.
enum class Festival : std::uint8_t {
  rosh_hashana_1,
  rosh_hashana_2,
  yom_kippur,
  sukkos_1,
  sukkos_2,
  chol_hamoed_sukkos,
  hoshana_rabba,
  shemini_atzeres,
  simchas_torah,
  pesach_1,
  pesach_2,
  chol_hamoed_pesach,
  pesach_7,
  pesach_8,
  shavuos_1,
  shavuos_2,
};

// Weekday observances: the fasts (moved off Shabbat), Chanukah, Purim, and the further days on which
// Tachanun is not said.
enum class Observance : std::uint8_t {
  fast_of_gedaliah,
  chanukah,
  tenth_of_teves,
  fast_of_esther,
  purim,
  shushan_purim,
  seventeenth_of_tammuz,
  tisha_bav,
  rosh_chodesh,
  days_before_sukkos,  // 11-14 Tishrei
  isru_chag,
  days_of_sivan,  // 1-12 Sivan
  tu_bishvat,
  purim_katan,
  shushan_purim_katan,
  pesach_sheni,
  lag_baomer,
  tu_bav,
};

bool is_fast(Observance observance);

struct CalendarEntry {
  HebrewDate date;
  bool is_festival = false;  // selects `festival` or `observance`
  Festival festival = Festival::rosh_hashana_1;
  Observance observance = Observance::fast_of_gedaliah;
  int chanukah_day = 0;  // 1-8 for Chanukah, else 0

  friend bool operator==(const CalendarEntry&, const CalendarEntry&) = default;
};

// Every entry of the year in date order; on one date festival days come before observances, each
// group in the order of its enum.
std::vector<CalendarEntry> year_calendar(int year, Reckoning reckoning);
// The same list, kept for the calling thread: valid until that thread asks for four other years.
const std::vector<CalendarEntry>& year_calendar_of(int year, Reckoning reckoning);

// The entries of one date, in the same order.
std::vector<CalendarEntry> entries_on(const HebrewDate& date, Reckoning reckoning);

}  // namespace hebcal
