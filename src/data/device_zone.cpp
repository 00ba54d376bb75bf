/*
 * Finds the device's time zone and turns UTC moments into local dates and times. device_zone tries
 * the test zone, TZ, the system zone and UTC in that order, and device_zone_inputs describes the
 * same inputs as text so callers can notice a change. The clamps hold moments and day offsets
 * within a fixed span of years.
 */
#include "src/data/device_zone.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include <date/tz.h>

namespace halvoro::data {
namespace {

using namespace std::chrono;

// Atomic, so a test may swap the zone while another thread is looking it up; null means no
// replacement.
std::atomic<const date::time_zone*> zone_for_testing{nullptr};

const date::time_zone& utc_zone() {
  static const date::time_zone* utc = find_zone("UTC") ? find_zone("UTC") : find_zone("Etc/UTC");
  return *utc;
}

constexpr sys_days FIRST_DAY = sys_days{year{1900} / January / 2};
constexpr sys_days LAST_DAY = sys_days{year{2200} / December / 30};

}  // namespace

const date::time_zone* find_zone(std::string_view name) {
  // Names that are empty or contain a NUL are turned away before the lookup, and the library's
  // exception for an unknown name becomes nullptr.
  if (name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
  try {
    return date::locate_zone(std::string(name));
  } catch (const std::exception&) {
    return nullptr;
  }
}

const date::time_zone& device_zone() {
  if (const auto* zone = zone_for_testing.load()) return *zone;
  if (const char* tz = std::getenv("TZ")) {
    std::string_view name = tz;
    // ":Europe/Paris" is looked up as "Europe/Paris". A name that is not found falls through to
    // the system zone, not directly to UTC.
    if (name.starts_with(':')) name.remove_prefix(1);
    if (const auto* zone = find_zone(name)) return *zone;
  }
  try {
    if (const auto* zone = date::current_zone()) return *zone;
  } catch (const std::exception&) {
  }
  return utc_zone();
}

std::string device_zone_inputs() {
  if (const auto* zone = zone_for_testing.load()) return "test:" + std::to_string(reinterpret_cast<std::uintptr_t>(zone));
  std::string inputs = "TZ";
  // An unset TZ gives "TZ" and an empty one "TZ=", so the two stay distinct.
  if (const char* tz = std::getenv("TZ")) inputs += std::string("=") + tz;
  char target[4096];
  const ssize_t n = ::readlink("/etc/localtime", target, sizeof target);
  inputs += " localtime:";
  // readlink adds no terminating NUL, so the returned length is used; on failure nothing follows
  // the label.
  if (n > 0) inputs.append(target, static_cast<std::size_t>(n));
  return inputs;
}

void set_device_zone_for_testing(const date::time_zone* zone) { zone_for_testing.store(zone); }

seconds utc_offset(const date::time_zone& zone, Moment at) {
  // floor rounds towards the past even before 1970: half a second before the epoch becomes -1 s,
  // not 0.
  return zone.get_info(floor<seconds>(at)).offset;
}

LocalMoment local_moment(Moment now, const date::time_zone& zone) {
  const seconds offset = utc_offset(zone, now);
  const auto local = now + offset;
  // Flooring keeps the time of day non-negative: one hour before the epoch is 23:00 on the
  // previous day.
  const auto day = floor<days>(local);
  return {year_month_day{day}, LocalTime{local - day}, offset};
}

Moment clamp_to_supported_range(Moment now) {
  const Moment first{FIRST_DAY};
  // The last nanosecond of LAST_DAY, so that whole day is still in range.
  const Moment last{LAST_DAY + days{1} - nanoseconds{1}};
  return now < first ? first : (now > last ? last : now);
}

std::int32_t clamp_day_offset(sys_days today, std::int64_t day_offset) {
  // The limits are relative to today: on 1900-01-05 the lowest offset is -3, so -10 becomes -3.
  const std::int64_t lo = (FIRST_DAY - today).count();
  const std::int64_t hi = (LAST_DAY - today).count();
  const std::int64_t clamped = day_offset < lo ? lo : (day_offset > hi ? hi : day_offset);
  return static_cast<std::int32_t>(clamped);
}

}  // namespace halvoro::data
