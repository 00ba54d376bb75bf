#pragma once
// What the System Status window shows: whether the applied configuration is valid and which data
// sources work for the effective day, and the test offsets in force.
//
// The rows are plain data computed afresh every frame from what the board holds
// (`system_status_rows`); settings/system_status_window.h draws them with the settings kit.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/config/app_config.h"
#include "src/data/display_data.h"
#include "src/data/weather_state.h"

namespace halvoro::app {

struct StatusRow {
  std::string label;
  bool ok = false;
  std::string detail;
  friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

// What the window reads in one frame.
struct StatusInputs {
  const config::AppConfig& config;
  const data::DisplayData& display;
  data::WeatherState weather;
  std::int32_t day_offset = 0;
  std::optional<data::LocalTime> time_override;
  // The device's own date today, for a civil date text that does not read as an English date.
  std::chrono::sys_days device_today;
};

// The eight rows, in order: Configuration, Zmanim, Daily study, Hayom Yom, Weather, Tefillah
// schedule, Live stream, Offline dataset.
std::vector<StatusRow> system_status_rows(const StatusInputs& in);

// "{name} | {zone}", or "| system timezone" without a configured zone.
std::string status_location_line(const config::AppConfig& config);
// "test offset: +2 day(s)", "test time: 07:05:00"; empty when not in force.
std::string status_offset_text(std::int32_t day_offset);
std::string status_time_text(const std::optional<data::LocalTime>& time_override);

// The operating system the board runs on, as it names itself ("Linux"), for the title row. The
// management service is told "ios" whatever this says (remote/protocol.h).
std::string status_platform_name();

// "December 16, 2026" as a date; none for anything else.
std::optional<std::chrono::sys_days> parse_civil_date(std::string_view text);

}  // namespace halvoro::app
