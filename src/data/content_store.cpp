#include "src/data/content_store.h"

#include "src/data/content_merge.h"

namespace halvoro::data {

ContentStore::ContentStore(std::optional<std::filesystem::path> config_dir) : config_dir_(std::move(config_dir)) {}

void ContentStore::load(const config::AppConfig& config, std::chrono::sys_days local_date, ContentInstant now) {
  load_day_overrides(overrides_, config.overrides, config_dir_, local_date, now);
  load_hayom_yom_dataset(hayom_yom_, config.datasets, config_dir_, local_date, now);
  load_saved_page(page_, config.datasets, config_dir_, local_date);
}

DayContent ContentStore::merge(const config::AppConfig& config, const hebcal::HebrewDate& today,
                               std::string ticker_source) const {
  ContentSources sources;
  if (overrides_.record) sources.overrides = &*overrides_.record;
  if (hayom_yom_.record) sources.hayom_yom = &*hayom_yom_.record;
  sources.jewish_history_page = page_.jewish_history_page;
  return merge_day_content(sources, config.content, today, std::move(ticker_source), navigation_warnings_);
}

std::optional<std::string> ContentStore::coverage_notice(std::chrono::sys_days local_date) const {
  return dataset_coverage_warning(local_date);
}

}  // namespace halvoro::data
