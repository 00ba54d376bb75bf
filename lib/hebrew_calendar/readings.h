// The Torah readings of the Shabbatot of a Hebrew year: the weekly portion and the four special
// readings, for Israel or the diaspora.
#pragma once

#include "lib/hebrew_calendar/calendar.h"
#include "lib/hebrew_calendar/observances.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hebcal {

// In the order of the year from Tishrei; joined portions are entries of their own.
enum class Parsha : std::uint8_t {
  vayelech,
  haazinu,
  bereshis,
  noach,
  lech_lecha,
  vayera,
  chayei_sarah,
  toldos,
  vayetzei,
  vayishlach,
  vayeshev,
  miketz,
  vayigash,
  vayechi,
  shemos,
  vaera,
  bo,
  beshalach,
  yisro,
  mishpatim,
  terumah,
  tetzaveh,
  ki_sisa,
  vayakhel_pekudei,
  vayakhel,
  pekudei,
  vayikra,
  tzav,
  shemini,
  tazria_metzora,
  tazria,
  metzora,
  acharei_mos_kedoshim,
  acharei_mos,
  kedoshim,
  emor,
  behar_bechukosai,
  behar,
  bechukosai,
  bamidbar,
  naso,
  behaaloscha,
  shelach,
  korach,
  chukas_balak,
  chukas,
  balak,
  pinchas,
  matos_masei,
  matos,
  masei,
  devarim,
  vaeschanan,
  eikev,
  reeh,
  shoftim,
  ki_seitzei,
  ki_savo,
  nitzavim_vayelech,
  nitzavim,
};
inline constexpr int PARSHA_COUNT = 60;

enum class SpecialReading : std::uint8_t { shekalim, zachor, parah, hachodesh };

struct Reading {
  date::sys_days day;  // a Saturday
  HebrewDate date;
  std::optional<Parsha> parsha;           // none on a Shabbat that is a festival day
  std::optional<SpecialReading> special;  // one of the four, when read that Shabbat

  friend bool operator==(const Reading&, const Reading&) = default;
};

// Every Shabbat of the year that has a weekly portion or a special reading, in date order.
std::vector<Reading> year_readings(int year, Reckoning reckoning);
// The same list, kept for the calling thread: valid until that thread asks for four other years.
const std::vector<Reading>& year_readings_of(int year, Reckoning reckoning);

// The reading of one Shabbat; nullopt when the date is no Shabbat or has no reading.
std::optional<Reading> reading_on(const HebrewDate& date, Reckoning reckoning);

}  // namespace hebcal
