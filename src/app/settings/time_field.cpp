/*
 * Converts between a time of day as text and a twelve-hour choice of hour, minute and AM/PM,
 * without drawing anything. A choice is read from the text, changed by the caller and handed back
 * together with the one first read, and the text is rewritten only if the two differ.
 */
#include "src/app/settings/time_field.h"

#include <algorithm>

#include "src/config/time_of_day.h"

namespace halvoro::app::settings {

namespace {

constexpr std::uint32_t SECONDS_PER_HALF_DAY = 12 * 3600;

void append_two_digits(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::optional<TimeFieldChoice> time_field_choice(std::string_view text) {
  const auto time = config::parse_time_of_day(text);
  if (!time) return std::nullopt;
  const std::uint32_t s = time->hour * 3600u + time->minute * 60u;
  TimeFieldChoice c;
  // 12:05 gives 43500 seconds: 12 % 12 is 0, shown as 12, and PM.
  c.hour = s / 3600 % 12;
  if (c.hour == 0) c.hour = 12;
  c.minute = s / 60 % 60;
  c.pm = s >= SECONDS_PER_HALF_DAY;
  return c;
}

std::string canonical_time_text(const TimeFieldChoice& choice) {
  const std::uint32_t hour = (choice.pm ? 12 : 0) + choice.hour % 12;
  std::string out;
  append_two_digits(out, hour);
  out.push_back(':');
  append_two_digits(out, std::min<std::uint32_t>(choice.minute, 59));
  return out;
}

void commit_time_field(std::string& time, const TimeFieldChoice& shown, const TimeFieldChoice& chosen) {
  if (chosen != shown) time = canonical_time_text(chosen);
}

}  // namespace halvoro::app::settings
