/*
 * Builds times of day as nanoseconds since midnight. Construction from parts goes through the wrap
 * into one day, which the accessors rely on when they divide without checking for a negative or
 * oversized value.
 */
#include "src/schedule/local_time.h"

#include "src/config/time_of_day.h"

namespace halvoro::schedule {
namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t NS_PER_DAY = 86'400 * NS_PER_SECOND;
// A million minutes is 6e16 nanoseconds, far inside the 64-bit range, so adding a few such offsets
// to a present-day date does not overflow.
constexpr std::int64_t MINUTES_BOUND = 1'000'000;

}  // namespace

LocalTime LocalTime::hms(int hour, int minute, int second, std::int64_t nanosecond) {
  return wrap(std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second) +
              nanoseconds(nanosecond));
}

LocalTime LocalTime::wrap(nanoseconds span) {
  std::int64_t ns = span.count() % NS_PER_DAY;
  // The remainder takes the sign of the span: minus one minute stays negative until a day is
  // added, giving 23:59. Exactly 24:00 gives 00:00.
  if (ns < 0) ns += NS_PER_DAY;
  return LocalTime{nanoseconds(ns)};
}

int LocalTime::hour() const { return static_cast<int>(since_midnight.count() / (3600 * NS_PER_SECOND)); }
int LocalTime::minute() const { return static_cast<int>(since_midnight.count() / (60 * NS_PER_SECOND) % 60); }
int LocalTime::second() const { return static_cast<int>(since_midnight.count() / NS_PER_SECOND % 60); }
std::int64_t LocalTime::nanosecond() const { return since_midnight.count() % NS_PER_SECOND; }
std::int64_t LocalTime::seconds() const { return since_midnight.count() / NS_PER_SECOND; }

std::optional<LocalTime> read_time(std::string_view text) {
  const auto parsed = config::parse_time_of_day(text);
  if (!parsed) return std::nullopt;
  return LocalTime::hms(parsed->hour, parsed->minute);
}

std::chrono::minutes bounded_minutes(std::int64_t value) {
  return std::chrono::minutes(value < -MINUTES_BOUND ? -MINUTES_BOUND : (value > MINUTES_BOUND ? MINUTES_BOUND : value));
}

}  // namespace halvoro::schedule
