/*
 * Chooses the board's time zone and works out the moment to show from the clock, the test day
 * offset and the test time. BoardZoneCache gives the same answer as board_zone while avoiding
 * repeated lookups.
 */
#include "src/app/effective_now.h"

#include <date/tz.h>

#include "src/data/device_zone.h"

namespace halvoro::app {

using namespace std::chrono;

const date::time_zone& board_zone(const config::AppConfig& config) {
  if (config.timezone)
    if (const auto* zone = data::find_zone(*config.timezone)) return *zone;
  return data::device_zone();
}

const date::time_zone& BoardZoneCache::get(const config::AppConfig& config) {
  // The null test matters on the first call, when an unset name_ already equals an unset timezone.
  if (zone_ != nullptr && name_ == config.timezone) {
    if (configured_) return *zone_;
    if (data::device_zone_inputs() == device_inputs_) return *zone_;
  }
  ++lookups_;
  name_ = config.timezone;
  const date::time_zone* named = config.timezone ? data::find_zone(*config.timezone) : nullptr;
  configured_ = named != nullptr;
  // Read before the device zone itself: if the setting changes in between, the older inputs are
  // stored and the next call looks again.
  if (!configured_) device_inputs_ = data::device_zone_inputs();
  zone_ = configured_ ? named : &data::device_zone();
  return *zone_;
}

namespace {
std::optional<data::Moment> local_to_utc(date::local_time<nanoseconds> local, const date::time_zone& zone) {
  // Zone rules work in whole seconds; the offset is then taken from the full value, so the
  // fraction survives.
  const auto info = zone.get_info(floor<seconds>(local));
  switch (info.result) {
    case date::local_info::unique:
      return data::Moment(local.time_since_epoch() - info.first.offset);
    case date::local_info::ambiguous:
      // The first period is the one before the clocks went back: the earlier instant.
      return data::Moment(local.time_since_epoch() - info.first.offset);
    case date::local_info::nonexistent:
      return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace

data::Moment effective_now(data::Moment now, std::int32_t day_offset, std::optional<data::LocalTime> time_override,
                           const date::time_zone& zone) {
  const auto today_utc = floor<days>(now);
  if (!time_override) {
    if (day_offset == 0) return now;
    const auto offset = data::clamp_day_offset(today_utc, day_offset);
    // Adds whole 24-hour days to the UTC instant, so across a clock change the local time of day
    // moves.
    return now + days(offset);
  }
  const auto local_now = data::local_moment(now, zone);
  const auto today = sys_days(local_now.date);
  const auto offset = data::clamp_day_offset(today, day_offset);
  const auto local = date::local_time<nanoseconds>((today + days(offset)).time_since_epoch()) +
                     time_override->since_midnight;
  if (auto utc = local_to_utc(local, zone)) return *utc;
  // Where clocks jump from 02:00 to 03:00, 02:30 does not exist and 03:30 is used.
  if (auto utc = local_to_utc(local + hours(1), zone)) return *utc;
  return data::Moment(local.time_since_epoch());
}

}  // namespace halvoro::app
