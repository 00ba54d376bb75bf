#pragma once
// The record the board draws: everything shown for one second, built fresh by a provider and owned
// by the caller. Texts are UTF-8; an empty text means there is nothing to show.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/schedule/local_time.h"

namespace halvoro::data {

// An instant in UTC, as the application hands it to a provider.
using Moment = std::chrono::sys_time<std::chrono::nanoseconds>;

// The time of day of the schedule floor, by its record name.
using LocalTime = schedule::LocalTime;

// One row of a time table.
struct TimeRow {
  std::string time_text;
  std::string label;
  LocalTime time;
  bool is_next = false;

  friend bool operator==(const TimeRow&, const TimeRow&) = default;
};

struct DisplayData {
  std::optional<std::int64_t> sof_zman_ksh_countdown;
  std::string clock_text;
  std::string weekday_en;
  std::string weekday_he;
  std::string mevarchim_text;
  std::string shabbat_ends_text;
  std::string candle_lighting_text;
  std::string pirkei_avot_text;
  std::string upcoming_text;
  std::string parsha_text;
  std::string hebrew_date_text;
  std::string civil_date_text;
  std::string special_day_text;
  std::string rosh_chodesh_text;
  std::vector<TimeRow> zmanim;
  std::vector<TimeRow> services;
  std::vector<TimeRow> classes;
  std::string yom_chabad;
  std::string hayom_yom_he_title;
  std::string hayom_yom_he;
  std::string hayom_yom_en_title;
  std::string hayom_yom_en;
  std::string bottom_status;
  std::string tehillim;
  std::string shiurei_limud;
  std::string jewish_history;
  std::string jewish_history_page;
  std::string daily_thought;
  std::string laws_and_customs;
  std::vector<std::string> mispalelim;
  std::string ticker_line;
  bool show_jewish_history_panel = false;
  bool show_daily_thought_panel = false;
  bool show_laws_and_customs_panel = false;

  friend bool operator==(const DisplayData&, const DisplayData&) = default;
};

// Marks the first row (in list order) whose time is at or after `now`; every other row unmarked.
void mark_next(std::span<TimeRow> rows, LocalTime now);

// "5:05": hour on the 12-hour dial without leading zero, two-digit minutes, seconds dropped.
std::string zman_time_text(LocalTime time);
// "5:05 pm" (am before 12:00:00).
std::string service_time_text(LocalTime time);
// "5:05:09 pm".
std::string clock_time_text(LocalTime time);

}  // namespace halvoro::data
