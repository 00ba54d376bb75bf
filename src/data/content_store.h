#pragma once
// The per-date content a live provider keeps from one configuration apply to the next: the cached
// day-override and Hayom Yom records, the saved page's Jewish History fragment and which navigation
// texts were already reported. Same interface as the provider's content seam. A large day-override
// file is read, parsed and cleaned by a detached worker whose one message the store polls at each
// load; the board shows what the store has until it arrives.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/hebrew_calendar/calendar.h"
#include "src/base/channel.h"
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
  // dataset files through their caches, the saved page once per date. Takes a finished worker's
  // day-override read first, and starts a worker for one too large to read here.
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

  const std::optional<std::filesystem::path>& config_dir() const { return locator_.config_dir(); }
  // Whether a worker is reading a day-override file.
  bool reading_in_background() const { return job_.has_value(); }
  const DatasetCache<config::DayOverrides>& overrides() const { return overrides_; }
  const DatasetCache<config::HayomYomDataset>& hayom_yom() const { return hayom_yom_; }
  const SavedPage& saved_page() const { return page_; }

 private:
  ContentLocator locator_;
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

  // The worker's message: its read and the merge of it with what the other sources held when it
  // started (taken only when they still hold it).
  struct JobResult {
    DatasetRead<config::DayOverrides> read;
    std::optional<DayContent> content;
    bool own_ticker = false;
    NavigationWarnings warnings;
  };
  struct Job {
    DeferredRead request;
    hebcal::HebrewDate today;
    std::uint64_t sources = 0;  // other_sources() when it started
    OneShotReceiver<JobResult> receiver;
  };
  void collect_job();
  void start_job(DeferredRead request, const config::AppConfig& config);
  std::optional<Job> job_;
  std::uint64_t other_sources_ = 0;  // bumped when the Hayom Yom record or the saved page changed
  std::optional<Cleaned> job_cleaned_;  // a worker's merge, waiting for the revision it belongs to
  mutable std::uint64_t merges_computed_ = 0;
};

}  // namespace halvoro::data
