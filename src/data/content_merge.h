#pragma once
// The content fields of the record: which source wins for each (the day's override file, the Hayom
// Yom dataset, the configuration), where the daily-text cleaners apply, and the day's Tehillim.

#include <string>
#include <string_view>

#include "lib/hebrew_calendar/calendar.h"
#include "src/config/app_config.h"
#include "src/config/readers/dataset_readers.h"
#include "src/data/cleaners.h"
#include "src/data/day_content.h"

namespace halvoro::data {

// The chapters of the monthly Tehillim cycle for the day of `day`'s month: on the 29th of a month
// without a 30th the last two portions together; empty outside 1 to 30.
std::string tehillim_of_day(const hebcal::HebrewDate& day);

// The day's records, each absent when there is none for the local date.
struct ContentSources {
  const config::DayOverrides* overrides = nullptr;
  const config::HayomYomDataset* hayom_yom = nullptr;
  std::string_view jewish_history_page;
};

// Every content field from the first source present: a key of the override file counts even with an
// empty value. `ticker_source` is what the ticker ends with unless the override gives its own.
DayContent merge_day_content(const ContentSources& sources, const config::ContentConfig& content,
                             const hebcal::HebrewDate& today, std::string ticker_source,
                             NavigationWarnings& warnings);

}  // namespace halvoro::data
