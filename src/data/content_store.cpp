#include "src/data/content_store.h"

#include "src/data/content_merge.h"

#include <tuple>

namespace halvoro::data {

ContentStore::ContentStore(std::optional<std::filesystem::path> config_dir) : config_dir_(std::move(config_dir)) {}

namespace {

// What identifies a cached record: a record is only replaced when its date or its file's
// modification time changes, or when it goes away.
template <typename Record>
auto identity(const DatasetCache<Record>& cache) {
  return std::tuple(cache.date, cache.mtime, cache.record.has_value());
}

}  // namespace

void ContentStore::load(const config::AppConfig& config, std::chrono::sys_days local_date, ContentInstant now) {
  const auto before = std::tuple(identity(overrides_), identity(hayom_yom_), page_.jewish_history_page_date,
                                 page_.jewish_history_page.size());
  load_day_overrides(overrides_, config.overrides, config_dir_, local_date, now);
  load_hayom_yom_dataset(hayom_yom_, config.datasets, config_dir_, local_date, now);
  load_saved_page(page_, config.datasets, config_dir_, local_date);
  const auto after = std::tuple(identity(overrides_), identity(hayom_yom_), page_.jewish_history_page_date,
                                page_.jewish_history_page.size());
  if (before != after) ++revision_;
}

DayContent ContentStore::merge(const config::AppConfig& config, const hebcal::HebrewDate& today,
                               std::string ticker_source) const {
  if (!cleaned_ || cleaned_->revision != revision_ || !(cleaned_->today == today)) {
    ContentSources sources;
    if (overrides_.record) sources.overrides = &*overrides_.record;
    if (hayom_yom_.record) sources.hayom_yom = &*hayom_yom_.record;
    sources.jewish_history_page = page_.jewish_history_page;
    Cleaned fresh{revision_, today, merge_day_content(sources, config.content, today, {}, navigation_warnings_),
                  overrides_.record && overrides_.record->ticker_text};
    cleaned_ = std::move(fresh);
    ++merges_computed_;
  }
  DayContent out = cleaned_->content;
  if (!cleaned_->own_ticker) out.ticker_text = std::move(ticker_source);
  return out;
}

std::optional<std::string> ContentStore::coverage_notice(std::chrono::sys_days local_date) const {
  return dataset_coverage_warning(local_date);
}

}  // namespace halvoro::data
