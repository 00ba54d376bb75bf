/*
 * Supplies the day's content straight from the configuration, with no override, dataset or
 * cleaning step. Loading does nothing, so merge depends only on its arguments and needs no earlier
 * load.
 */
#include "src/data/day_content.h"

namespace halvoro::data {

DayContentSource::DayContentSource(std::optional<std::filesystem::path> config_dir)
    : config_dir_(std::move(config_dir)) {}

void DayContentSource::load(const config::AppConfig&, std::chrono::sys_days, Moment) {}

// The Hebrew date is unused, and tehillim and jewish_history_page stay empty, which the board
// takes as nothing to show.
DayContent DayContentSource::merge(const config::AppConfig& config, const hebcal::HebrewDate&,
                                   std::string ticker_source) const {
  const auto& content = config.content;
  DayContent out;
  out.yom_chabad = content.yom_chabad_he;
  out.hayom_yom_he_title = HAYOM_YOM_HE_TITLE;
  out.hayom_yom_he = content.hayom_yom_he;
  out.hayom_yom_en_title = HAYOM_YOM_EN_TITLE;
  out.hayom_yom_en = content.hayom_yom_en;
  out.shiurei_limud = content.shiurei_limud_he;
  out.jewish_history = content.jewish_history_he;
  out.daily_thought = content.daily_thought_he;
  out.laws_and_customs = content.laws_and_customs_he;
  out.mispalelim = content.mispalelim_he;
  out.owner_status = content.bottom_status_he;
  // No day record can replace the ticker here, so the caller's text goes through unchanged.
  out.ticker_text = std::move(ticker_source);
  return out;
}

std::optional<std::string> DayContentSource::coverage_notice(std::chrono::sys_days) const { return std::nullopt; }

}  // namespace halvoro::data
