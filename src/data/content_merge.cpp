/*
 * Picks the day's content texts from up to three layers: the override record, then the Hayom Yom
 * dataset for its two texts, then the configuration. Each layer may be missing as a whole or lack
 * single keys, and first_present handles both cases alike. The Hayom Yom pair and the Jewish
 * History text pass through their cleaners only after the winning source is known, so every source
 * gets the same cleaning.
 */
#include "src/data/content_merge.h"

#include <array>
#include <optional>

namespace halvoro::data {
namespace {

// Indexed by day of the month minus one: day 25 reads entry 24, "119:1-96", and day 26 the rest of
// that chapter. The order and the 30 entries must stay as they are.
constexpr std::array<std::string_view, 30> TEHILLIM = {
    "1-9",     "10-17",   "18-22",   "23-28",    "29-34",      "35-38",   "39-43",   "44-48",
    "49-54",   "55-59",   "60-65",   "66-68",    "69-71",      "72-76",   "77-78",   "79-82",
    "83-87",   "88-89",   "90-96",   "97-103",   "104-105",    "106-107", "108-112", "113-118",
    "119:1-96", "119:97-176", "120-134", "135-139", "140-144", "145-150",
};

// A null pointer and an empty optional both give the fallback; an optional holding an empty string
// wins, which lets an override blank a field.
template <typename T>
T first_present(const std::optional<T>* earlier, const T& fallback) {
  return earlier != nullptr && earlier->has_value() ? **earlier : fallback;
}

}  // namespace

std::string tehillim_of_day(const hebcal::HebrewDate& day) {
  if (day.day < 1 || day.day > 30) return {};
  // Without a 30th, entry 29 would never be shown, so "140-144" and "145-150" are joined on the
  // 29th.
  if (day.day == 29 && !hebcal::make_date(day.year, day.month, 30)) return "140-150";
  return std::string(TEHILLIM[static_cast<size_t>(day.day - 1)]);
}

DayContent merge_day_content(const ContentSources& sources, const config::ContentConfig& content,
                             const hebcal::HebrewDate& today, std::string ticker_source,
                             NavigationWarnings& warnings) {
  const config::DayOverrides* o = sources.overrides;
  const config::HayomYomDataset* d = sources.hayom_yom;
  // The member pointer is applied only after the null check on o, so callers can name a key
  // without testing for a record.
  auto text = [&](const std::optional<std::string> config::DayOverrides::*key, const std::string& fallback) {
    return first_present(o != nullptr ? &(o->*key) : nullptr, fallback);
  };

  DayContent out;
  out.yom_chabad = text(&config::DayOverrides::yom_chabad_he, content.yom_chabad_he);
  out.hayom_yom_he_title = HAYOM_YOM_HE_TITLE;
  out.hayom_yom_en_title = HAYOM_YOM_EN_TITLE;
  // The inner call settles dataset against configuration, and its result is the fallback for the
  // override.
  const std::string he = text(&config::DayOverrides::hayom_yom_he,
                              first_present(d != nullptr ? &d->hayom_yom_he : nullptr, content.hayom_yom_he));
  const std::string en = text(&config::DayOverrides::hayom_yom_en,
                              first_present(d != nullptr ? &d->hayom_yom_en : nullptr, content.hayom_yom_en));
  HayomYomTexts hayom_yom = hayom_yom_texts(he, en, today);
  out.hayom_yom_he = std::move(hayom_yom.he);
  out.hayom_yom_en = std::move(hayom_yom.en);
  out.tehillim = o != nullptr && o->tehillim_he ? *o->tehillim_he : tehillim_of_day(today);
  out.shiurei_limud = text(&config::DayOverrides::shiurei_limud_he, content.shiurei_limud_he);
  out.jewish_history =
      jewish_history_text(text(&config::DayOverrides::jewish_history_he, content.jewish_history_he), warnings);
  out.jewish_history_page = std::string(sources.jewish_history_page);
  out.daily_thought = text(&config::DayOverrides::daily_thought_he, content.daily_thought_he);
  out.laws_and_customs = text(&config::DayOverrides::laws_and_customs_he, content.laws_and_customs_he);
  out.mispalelim = first_present(o != nullptr ? &o->mispalelim_he : nullptr, content.mispalelim_he);
  out.owner_status = text(&config::DayOverrides::bottom_status_he, content.bottom_status_he);
  // The caller's text is moved from only when the override has no ticker key of its own.
  out.ticker_text = o != nullptr && o->ticker_text ? *o->ticker_text : std::move(ticker_source);
  return out;
}

}  // namespace halvoro::data
