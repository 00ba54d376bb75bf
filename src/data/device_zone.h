#pragma once
#include <string>
// Time zones of the day data: the device's current zone behind one seam, zone lookup by name, and
// the local date and time of a UTC moment.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::data {

// The device's current zone: the zone named by TZ (a leading ':' ignored), else the zone
// /etc/localtime points at, else UTC. Looked up on every call, so a changed device zone is seen.
// Everything device_zone() reads, as one text: the test zone, else TZ, else where /etc/localtime
// points. Cheap (at most one readlink), so a caller may keep the zone while this stays the same.
std::string device_zone_inputs();
const date::time_zone& device_zone();

// Replaces the device zone for tests until called again with nullptr.
void set_device_zone_for_testing(const date::time_zone* zone);

// The zone or link of the IANA database whose name equals `name` exactly; nullptr when none.
const date::time_zone* find_zone(std::string_view name);

// The zone's UTC offset in force at an instant.
std::chrono::seconds utc_offset(const date::time_zone& zone, Moment at);

struct LocalMoment {
  std::chrono::year_month_day date;
  LocalTime time;
  std::chrono::seconds offset{0};
};

// `now` plus the zone's offset at `now`: never ambiguous, never a skipped local time.
LocalMoment local_moment(Moment now, const date::time_zone& zone);

// The moments the day data works on stay within the years 1900 to 2200 (a day's margin at each end
// for the zone offset); a test offset beyond them is held at the nearest end.
Moment clamp_to_supported_range(Moment now);
// The test day offset that keeps `today + offset` within 1900-01-02 to 2200-12-30.
std::int32_t clamp_day_offset(std::chrono::sys_days today, std::int64_t day_offset);

}  // namespace halvoro::data
