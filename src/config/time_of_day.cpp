/*
 * Reads clock times and checks time-zone names; input that does not fit gives an empty or false
 * result, not an exception.
 */
#include "src/config/time_of_day.h"

#include <date/tz.h>

#include <exception>
#include <string>

#include "src/base/unicode.h"

namespace halvoro::config {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
  const std::string_view t = unicode::trim(text);
  const auto colon = t.find(':');
  // A text without a colon gives npos and is refused here too, before any index is taken from it.
  if (colon != 1 && colon != 2) return std::nullopt;
  // Fixing the length keeps the indexes below in range: "7:05" has its colon at 1 and size 4.
  if (t.size() != colon + 3) return std::nullopt;
  int hour = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_digit(t[i])) return std::nullopt;
    hour = hour * 10 + (t[i] - '0');
  }
  if (!is_digit(t[colon + 1]) || !is_digit(t[colon + 2])) return std::nullopt;
  const int minute = (t[colon + 1] - '0') * 10 + (t[colon + 2] - '0');
  if (hour > 23 || minute > 59) return std::nullopt;
  return TimeOfDay{static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute)};
}

bool is_known_time_zone(std::string_view name) {
  // The database lookup compares whole names exactly; an empty or unknown name throws.
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  try {
    return date::locate_zone(std::string(name)) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace halvoro::config
