#pragma once
// The day's service times from the fixed lists and the sun-anchored rules.

#include <chrono>
#include <optional>
#include <vector>

#include "src/config/app_config.h"
#include "src/schedule/local_time.h"

namespace halvoro::schedule {

struct ServiceTime {
  LocalTime time;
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

}  // namespace halvoro::schedule
