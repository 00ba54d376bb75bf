#include "src/data/display_data.h"

#include <fmt/format.h>

namespace halvoro::data {
namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
constexpr std::int64_t NS_PER_DAY = 86'400 * NS_PER_SECOND;

int dial_hour(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

const char* meridiem(LocalTime time) { return time.hour() < 12 ? "am" : "pm"; }

}  // namespace

LocalTime LocalTime::hms(int hour, int minute, int second, std::int64_t nanosecond) {
  return wrap(std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second) +
              nanoseconds(nanosecond));
}

LocalTime LocalTime::wrap(nanoseconds span) {
  std::int64_t ns = span.count() % NS_PER_DAY;
  if (ns < 0) ns += NS_PER_DAY;
  return LocalTime{nanoseconds(ns)};
}

int LocalTime::hour() const { return static_cast<int>(since_midnight.count() / (3600 * NS_PER_SECOND)); }
int LocalTime::minute() const { return static_cast<int>(since_midnight.count() / (60 * NS_PER_SECOND) % 60); }
int LocalTime::second() const { return static_cast<int>(since_midnight.count() / NS_PER_SECOND % 60); }
std::int64_t LocalTime::nanosecond() const { return since_midnight.count() % NS_PER_SECOND; }
std::int64_t LocalTime::seconds() const { return since_midnight.count() / NS_PER_SECOND; }

void mark_next(std::span<TimeRow> rows, LocalTime now) {
  bool marked = false;
  for (auto& row : rows) {
    row.is_next = !marked && row.time >= now;
    marked = marked || row.is_next;
  }
}

std::string zman_time_text(LocalTime time) { return fmt::format("{}:{:02}", dial_hour(time.hour()), time.minute()); }

std::string service_time_text(LocalTime time) {
  return fmt::format("{}:{:02} {}", dial_hour(time.hour()), time.minute(), meridiem(time));
}

std::string clock_time_text(LocalTime time) {
  return fmt::format("{}:{:02}:{:02} {}", dial_hour(time.hour()), time.minute(), time.second(), meridiem(time));
}

}  // namespace halvoro::data
