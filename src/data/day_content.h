#pragma once
// The day's content texts for the record: which source wins for each field. For now the sources are
// the configuration's `content` texts and the ticker source; the day-override files, the Hayom Yom
// datasets, the saved day pages and the coverage notice plug into `DayContentSource`, which the
// provider keeps from one configuration apply to the next.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/hebrew_calendar/calendar.h"
#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace halvoro::data {

inline constexpr std::string_view HAYOM_YOM_HE_TITLE = "היום יום";
inline constexpr std::string_view HAYOM_YOM_EN_TITLE = "HAYOM YOM";

// The content fields of one call, with the two texts the status and ticker lines take.
struct DayContent {
  std::string yom_chabad;
  std::string hayom_yom_he_title;
  std::string hayom_yom_he;
  std::string hayom_yom_en_title;
  std::string hayom_yom_en;
  std::string tehillim;
  std::string shiurei_limud;
  std::string jewish_history;
  std::string jewish_history_page;
  std::string daily_thought;
  std::string laws_and_customs;
  std::vector<std::string> mispalelim;
  // The owner's status text and the ticker text after the day's own values are taken into account.
  std::string owner_status;
  std::string ticker_text;
};

class DayContentSource {
 public:
  // `config_dir`: the directory of the configuration file, when there is one.
  explicit DayContentSource(std::optional<std::filesystem::path> config_dir);

  // Brings the per-date records up to date for `local_date` (`now` as passed to the provider).
  void load(const config::AppConfig& config, std::chrono::sys_days local_date, Moment now);

  // The content fields for the local date, from the records loaded for it and the configuration.
  DayContent merge(const config::AppConfig& config, const hebcal::HebrewDate& today,
                   std::string ticker_source) const;

  // The notice that the shipped content does not cover `local_date`, if it does not.
  std::optional<std::string> coverage_notice(std::chrono::sys_days local_date) const;

  const std::optional<std::filesystem::path>& config_dir() const { return config_dir_; }

 private:
  std::optional<std::filesystem::path> config_dir_;
};

}  // namespace halvoro::data
