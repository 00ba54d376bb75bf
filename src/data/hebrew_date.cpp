/*
 * Converts between civil and Hebrew dates and writes the board's date texts. The calendar library
 * does the conversion, while numerals, names and weekday arithmetic are done here. Weekday names
 * and the coming Shabbat both rest on weekday_index, and the Hebrew date text is built from
 * hebrew_numeral and month_name, whose empty results mark values out of range.
 */
#include "src/data/hebrew_date.h"

#include <fmt/format.h>

#include <vector>

namespace halvoro::data {
namespace {

constexpr std::string_view GERESH = "\u05F3";
constexpr std::string_view GERSHAYIM = "\u05F4";

// Entry 0 stands for 1 here and for 10 in TENS, hence the minus one at each lookup.
constexpr std::array<std::string_view, 9> UNITS = {"א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט"};
constexpr std::array<std::string_view, 9> TENS = {"י", "כ", "ל", "מ", "נ", "ס", "ע", "פ", "צ"};

constexpr std::array<std::string_view, 12> MONTH_NAMES_EN = {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December",
};

}  // namespace

std::string hebrew_numeral(std::uint32_t n) {
  if (n < 1 || n > 65535) return {};
  std::vector<std::string_view> letters;
  if (n == 15) {
    letters = {"ט", "ו"};
  } else if (n == 16) {
    letters = {"ט", "ז"};
  } else {
    // Letters go from largest to smallest, with 400 repeated as needed. 786 gives 400, 300, 80 and
    // 6, that is תשפ״ו.
    for (; n >= 400; n -= 400) letters.push_back("ת");
    if (n >= 300) {
      letters.push_back("ש");
      n -= 300;
    } else if (n >= 200) {
      letters.push_back("ר");
      n -= 200;
    } else if (n >= 100) {
      letters.push_back("ק");
      n -= 100;
    }
    if (n >= 10) {
      letters.push_back(TENS[n / 10 - 1]);
      n %= 10;
    }
    if (n >= 1) letters.push_back(UNITS[n - 1]);
  }
  std::string out;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // With two or more letters the mark goes before the last one; a single letter gets its geresh
    // after the loop.
    if (letters.size() > 1 && i + 1 == letters.size()) out += GERSHAYIM;
    out += letters[i];
  }
  if (letters.size() == 1) out += GERESH;
  return out;
}

std::string_view month_name(Month month) {
  auto index = static_cast<std::size_t>(month);
  return index < MONTH_NAMES.size() ? MONTH_NAMES[index] : std::string_view{};
}

// The library counts from Sunday as 0; adding 6 modulo 7 moves Sunday to 6, Monday to 0 and
// Saturday to 5.
int weekday_index(date::sys_days day) { return static_cast<int>((date::weekday{day}.c_encoding() + 6) % 7); }

std::string_view weekday_en(date::sys_days day) { return WEEKDAY_NAMES_EN[static_cast<std::size_t>(weekday_index(day))]; }

std::string_view weekday_he(date::sys_days day) { return WEEKDAY_NAMES_HE[static_cast<std::size_t>(weekday_index(day))]; }

HebrewDate hebrew_date_of(date::sys_days day) { return hebcal::from_civil(day); }

// Takes the library's answer as a guess and checks it and two days on either side against
// hebrew_date_of, so that a match is a true inverse of that function. If none matches, the guess
// is returned as it is.
date::sys_days civil_date_of(const HebrewDate& date) {
  auto guess = hebcal::to_civil(date);
  for (int offset : {-2, -1, 0, 1, 2}) {
    auto candidate = guess + date::days{offset};
    if (hebrew_date_of(candidate) == date) return candidate;
  }
  return guess;
}

std::string civil_date_text(date::sys_days day) {
  date::year_month_day ymd{day};
  return fmt::format("{} {}, {:04}", MONTH_NAMES_EN[unsigned(ymd.month()) - 1], unsigned(ymd.day()), int(ymd.year()));
}

std::string hebrew_date_text(const HebrewDate& date) {
  std::string text = hebrew_numeral(static_cast<std::uint32_t>(date.day));
  text += ' ';
  text += month_name(date.month);
  // 5786 is written as 786. For 6000 the remainder is 0, the numeral is empty, and both the year
  // and its leading space are left out.
  std::string year = date.year > 0 ? hebrew_numeral(static_cast<std::uint32_t>(date.year % 1000)) : std::string{};
  if (!year.empty()) {
    text += ' ';
    text += year;
  }
  return text;
}

date::sys_days coming_shabbat(date::sys_days day) {
  int weekday = weekday_index(day);
  // On a Sunday the subtraction would give -1, the day before, so 6 is used instead; Friday gives
  // 1 and Saturday 0.
  return day + date::days{weekday == SUNDAY_INDEX ? 6 : SATURDAY_INDEX - weekday};
}

}  // namespace halvoro::data
