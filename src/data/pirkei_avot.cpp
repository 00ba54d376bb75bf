/*
 * Numbers the Shabbatot from the end of Pesach up to Rosh Hashana and turns the position of the
 * coming one into chapters. Full rounds of six get one chapter each, and last_group spreads the
 * six chapters over the remaining Shabbatot. The text function only formats that list, so an empty
 * list becomes an empty string.
 */
#include "src/data/pirkei_avot.h"

#include "src/data/hebrew_date.h"

#include <fmt/format.h>

#include <algorithm>

namespace halvoro::data {
namespace {

constexpr int SEARCH_DAYS = 190;
constexpr int CHAPTERS = 6;

bool is_season_month(Month month) {
  return month == Month::nissan || month == Month::iyar || month == Month::sivan || month == Month::tammuz ||
         month == Month::av || month == Month::elul;
}

// The r groups the last r Shabbatot of a season share the six chapters in.
std::vector<int> last_group(int r, int j) {
  int q = CHAPTERS / r;
  // The last m groups take one chapter more than the others. With r = 4, q is 1 and m is 2, so the
  // groups are 1, 2, 3-4 and 5-6. r must not be 0, because it is the divisor.
  int m = CHAPTERS % r;
  int first = 1;
  for (int g = 0; g < j; ++g) first += g < r - m ? q : q + 1;
  int size = j < r - m ? q : q + 1;
  std::vector<int> chapters;
  for (int c = first; c < first + size; ++c) chapters.push_back(c);
  return chapters;
}

}  // namespace

std::vector<int> pirkei_avot_chapters(date::sys_days local_date, bool israel) {
  const auto shabbat = coming_shabbat(local_date);
  const HebrewDate h = hebrew_date_of(shabbat);
  if (!is_season_month(h.month)) return {};

  // Each Hebrew date has one civil date, so the searches back and ahead come down to a range check.
  const auto start = civil_date_of({h.year, Month::nissan, israel ? 22 : 23});
  if (start > shabbat || shabbat - start > date::days{SEARCH_DAYS}) return {};
  const auto end = civil_date_of({h.year + 1, Month::tishrei, 1});
  if (end <= shabbat || end - shabbat > date::days{SEARCH_DAYS}) return {};

  std::vector<date::sys_days> shabbatot;
  // The distance to the first Saturday on or after start is 0 when start is itself a Saturday.
  auto first = start + date::days{(SATURDAY_INDEX - weekday_index(start) + 7) % 7};
  for (auto day = first; day < end; day += date::days{7}) {
    HebrewDate hd = hebrew_date_of(day);
    bool shavuos = hd.month == Month::sivan && (hd.day == 6 || (!israel && hd.day == 7));
    // A Shabbat that is Shavuos uses up no chapter: the next one continues the count, and the
    // lookup below finds nothing for the skipped day.
    if (!shavuos) shabbatot.push_back(day);
  }
  auto found = std::find(shabbatot.begin(), shabbatot.end(), shabbat);
  if (found == shabbatot.end()) return {};
  const int n = static_cast<int>(shabbatot.size());
  const int i = static_cast<int>(found - shabbatot.begin());
  const int r = n % CHAPTERS;
  // With 22 Shabbatot r is 4: indexes 0 to 17 run through the chapters three times, and index 21
  // becomes group 3, which learns 5 and 6.
  if (r == 0 || i < n - r) return {i % CHAPTERS + 1};
  return last_group(r, i - (n - r));
}

std::string pirkei_avot_text(date::sys_days local_date, bool israel, config::DisplayLanguage language) {
  auto chapters = pirkei_avot_chapters(local_date, israel);
  if (chapters.empty()) return {};
  if (language == config::DisplayLanguage::english) {
    if (chapters.size() == 1) return fmt::format("Pirkei Avot: Chapter {}", chapters[0]);
    if (chapters.size() == 2) return fmt::format("Pirkei Avot: Chapters {} and {}", chapters[0], chapters[1]);
    return fmt::format("Pirkei Avot: Chapters {}", fmt::join(chapters, ", "));
  }
  std::vector<std::string> numerals;
  for (int c : chapters) numerals.push_back(hebrew_numeral(static_cast<std::uint32_t>(c)));
  if (numerals.size() == 1) return "פרקי אבות: פרק " + numerals[0];
  if (numerals.size() == 2) return "פרקי אבות: פרקים " + numerals[0] + " ו" + numerals[1];
  return fmt::format("פרקי אבות: פרקים {}", fmt::join(numerals, ", "));
}

}  // namespace halvoro::data
