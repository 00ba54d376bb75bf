#pragma once
// The strict "HH:MM" reading shared by validation, the schedule and the Owner Center, and the
// check of time-zone names against the IANA database.

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvoro::config {

struct TimeOfDay {
  std::uint8_t hour = 0;    // 0-23
  std::uint8_t minute = 0;  // 0-59

  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// After trimming Unicode white space: one or two ASCII digits of hour, ":", exactly two digits of
// minute, and nothing else. "7:05" and " 07:05 " pass; "07:00:00", "7.05", "24:00", "07:5" fail.
std::optional<TimeOfDay> parse_time_of_day(std::string_view text);

inline bool is_time_of_day(std::string_view text) { return parse_time_of_day(text).has_value(); }

// True when `name`, exactly as given (no trimming, case-sensitive), names a zone or link of the
// system's IANA time-zone database.
bool is_known_time_zone(std::string_view name);

}  // namespace halvoro::config
