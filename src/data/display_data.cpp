#include "src/data/display_data.h"

namespace halvoro::data {
namespace {

int dial_hour(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

const char* meridiem(LocalTime time) { return time.hour() < 12 ? "am" : "pm"; }

void append_two_digits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// "5:05", "12:30": the hour on the 12-hour dial, then the minute in two digits.
void append_hour_minute(std::string& out, LocalTime time) {
  const int h = dial_hour(time.hour());
  if (h >= 10) out += '1';
  out += static_cast<char>('0' + h % 10);
  out += ':';
  append_two_digits(out, time.minute());
}

}  // namespace

void mark_next(std::span<TimeRow> rows, LocalTime now) {
  bool marked = false;
  for (auto& row : rows) {
    row.is_next = !marked && row.time >= now;
    marked = marked || row.is_next;
  }
}

// The three time texts are written by hand: every record and every date's rows are made of them.
std::string zman_time_text(LocalTime time) {
  std::string out;
  append_hour_minute(out, time);
  return out;
}

std::string service_time_text(LocalTime time) {
  std::string out;
  append_hour_minute(out, time);
  out += ' ';
  out += meridiem(time);
  return out;
}

std::string clock_time_text(LocalTime time) {
  std::string out;
  append_hour_minute(out, time);
  out += ':';
  append_two_digits(out, time.second());
  out += ' ';
  out += meridiem(time);
  return out;
}

}  // namespace halvoro::data
