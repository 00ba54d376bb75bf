#include "src/data/display_data.h"

#include <fmt/format.h>

namespace halvoro::data {
namespace {

int dial_hour(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

const char* meridiem(LocalTime time) { return time.hour() < 12 ? "am" : "pm"; }

}  // namespace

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
