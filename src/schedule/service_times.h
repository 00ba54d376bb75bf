#pragma once
// The day's service times from the fixed lists and the sun-anchored rules, and the services and
// classes rows of the board.

#include <chrono>
#include <optional>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace halvoro::schedule {

struct ServiceTime {
  data::LocalTime time;
  config::ServiceKind service = config::ServiceKind::shacharis;
  bool calculated = false;

  friend bool operator==(const ServiceTime&, const ServiceTime&) = default;
};

// Sunrise and sunset as local date-times: each instant plus the board zone's offset at it.
struct LocalSunTimes {
  std::chrono::local_time<std::chrono::nanoseconds> sunrise;
  std::chrono::local_time<std::chrono::nanoseconds> sunset;
};

// Fixed times, then the rules that apply on `date` (only with `sun`), without duplicates of
// (time, service), stably sorted by time. Entries that cannot be used are skipped.
std::vector<ServiceTime> build_service_times(const config::AppConfig& config, std::chrono::year_month_day date,
                                             const std::optional<LocalSunTimes>& sun);

// One row per service time, labelled by `language`; none marked next.
std::vector<data::TimeRow> service_rows(const std::vector<ServiceTime>& times, config::DisplayLanguage language);

// The readable class times, stably sorted; none marked next.
std::vector<data::TimeRow> class_rows(const config::ClassesConfig& classes);

}  // namespace halvoro::schedule
