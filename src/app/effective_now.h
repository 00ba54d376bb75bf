#pragma once
// The moment the board shows: the clock, moved by the test day offset and the test time of day.

#include <cstdint>
#include <optional>
#include <string>

#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::app {

// The configured zone when it names a known zone, else the device's.
const date::time_zone& board_zone(const config::AppConfig& config);

// board_zone for every frame: looked up again only when the configured name or what the device's
// zone is read from changes.
class BoardZoneCache {
 public:
  const date::time_zone& get(const config::AppConfig& config);
  std::uint64_t lookups() const { return lookups_; }

 private:
  std::optional<std::string> name_;
  std::string device_inputs_;
  const date::time_zone* zone_ = nullptr;
  bool configured_ = false;  // the name found a zone: the device's does not matter
  std::uint64_t lookups_ = 0;
};

// Without an override: now plus whole days. With one: today's local date in `zone` plus the days,
// at the override's time, as UTC; an ambiguous local time takes the earlier instant, a skipped one
// the local time an hour later, and failing that the local time read as UTC. The offset is held
// within the calendar's supported years.
data::Moment effective_now(data::Moment now, std::int32_t day_offset, std::optional<data::LocalTime> time_override,
                           const date::time_zone& zone);

}  // namespace halvoro::app
