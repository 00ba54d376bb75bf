#pragma once
// The per-date content a live provider keeps from one configuration apply to the next: the cached
// day-override and Hayom Yom records, the saved page's Jewish History fragment and which navigation
// texts were already reported. Same interface as the provider's content seam.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/hebrew_calendar/calendar.h"
#include "src/config/app_config.h"
#include "src/config/readers/dataset_readers.h"
#include "src/data/cleaners.h"
#include "src/data/content_files.h"
#include "src/data/day_content.h"
#include "src/data/saved_page.h"

namespace halvoro::data {

class ContentStore {
 public:
  // `config_dir`: the directory of the configuration file, when there is one.
  explicit ContentStore(std::optional<std::filesystem::path> config_dir);

  // Brings the records up to date for `local_date` (`now` as passed to the provider): the two
  // dataset files through their caches, the saved page once per date.
  void load(const config::AppConfig& config, std::chrono::sys_days local_date, ContentInstant now);

  // The content fields from the loaded records and the configuration, cleaned. The cleaned fields
  // are kept until a record or the Hebrew date changes, so a large unchanged file is cleaned once;
  // the configuration is the provider's, fixed for the store's life.
  DayContent merge(const config::AppConfig& config, const hebcal::HebrewDate& today,
                   std::string ticker_source) const;

  // Bumped whenever `load` changed what a merge reads; how many merges ran the cleaners.
  std::uint64_t revision() const { return revision_; }
  std::uint64_t merges_computed() const { return merges_computed_; }

  // The coverage notice of the shipped content for `local_date`.
  std::optional<std::string> coverage_notice(std::chrono::sys_days local_date) const;

  const std::optional<std::filesystem::path>& config_dir() const { return config_dir_; }
  const DatasetCache<config::DayOverrides>& overrides() const { return overrides_; }
  const DatasetCache<config::HayomYomDataset>& hayom_yom() const { return hayom_yom_; }
  const SavedPage& saved_page() const { return page_; }

 private:
  std::optional<std::filesystem::path> config_dir_;
  DatasetCache<config::DayOverrides> overrides_;
  DatasetCache<config::HayomYomDataset> hayom_yom_;
  SavedPage page_;
  // Reporting is not part of the merge's result, so it may change in a const merge.
  mutable NavigationWarnings navigation_warnings_;

  struct Cleaned {
    std::uint64_t revision = 0;
    hebcal::HebrewDate today;
    DayContent content;  // with an empty ticker text
    bool own_ticker = false;
  };
  std::uint64_t revision_ = 0;
  mutable std::optional<Cleaned> cleaned_;
  mutable std::uint64_t merges_computed_ = 0;
};

}  // namespace halvoro::data
