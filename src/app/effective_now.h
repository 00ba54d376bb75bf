#pragma once
// The moment the board shows: the clock, moved by the test day offset and the test time of day.

#include <cstdint>
#include <optional>

#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::app {

// The configured zone when it names a known zone, else the device's.
const date::time_zone& board_zone(const config::AppConfig& config);

// Without an override: now plus whole days. With one: today's local date in `zone` plus the days,
// at the override's time, as UTC; an ambiguous local time takes the earlier instant, a skipped one
// the local time an hour later, and failing that the local time read as UTC. The offset is held
// within the calendar's supported years.
data::Moment effective_now(data::Moment now, std::int32_t day_offset, std::optional<data::LocalTime> time_override,
                           const date::time_zone& zone);

}  // namespace halvoro::app
