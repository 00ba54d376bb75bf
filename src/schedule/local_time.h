#pragma once
// Times of day as the schedule and the board's record count them, and the bound on minute settings.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvoro::schedule {

// A local time of day, from midnight, to the nanosecond: always in [00:00, 24:00).
struct LocalTime {
  std::chrono::nanoseconds since_midnight{0};

  static LocalTime hms(int hour, int minute, int second = 0, std::int64_t nanosecond = 0);
  // The time of day of any span, wrapped into one day (a negative span counts back from midnight).
  static LocalTime wrap(std::chrono::nanoseconds span);

  int hour() const;
  int minute() const;
  int second() const;
  std::int64_t nanosecond() const;
  // Whole seconds since midnight.
  std::int64_t seconds() const;

  friend auto operator<=>(const LocalTime&, const LocalTime&) = default;
};

// An "HH:MM" setting (the strict reading of the configuration) as a time of day; nothing when it
// does not read.
std::optional<LocalTime> read_time(std::string_view text);

// Minute settings are held to ±1,000,000 minutes (about two years) so a hand-edited file cannot
// overflow the time arithmetic; the times of day they give still wrap as usual.
std::chrono::minutes bounded_minutes(std::int64_t minutes);

}  // namespace halvoro::schedule
