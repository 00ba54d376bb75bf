#pragma once
// The weather step of the live provider: one background fetch at a time on a detached thread, its
// single answer over a one-shot channel, the last good text in memory and in `.weather-cache.txt`.
//
// The fetch itself is injected: the application installs the network client with
// `set_weather_fetch` at start-up (or a provider gets its own); without one every fetch fails with
// NO_WEATHER_CLIENT.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/channel.h"
#include "src/base/error.h"
#include "src/base/log.h"
#include "src/config/app_config.h"
#include "src/data/display_data.h"

namespace date {
class time_zone;
}

namespace halvoro::data {

inline constexpr std::string_view WEATHER_UNAVAILABLE = "Weather temporarily unavailable";
inline constexpr std::string_view WEATHER_CACHE_FILE = ".weather-cache.txt";
inline constexpr std::string_view WEATHER_CACHE_TEMP_FILE = ".weather-cache.txt.tmp";
inline constexpr std::string_view NO_WEATHER_CLIENT = "no weather client is installed";
// A forecast line is shown and cached cleaned (unicode::plain_text) and at most this long: forty
// periods of the weather service's line fit well within it.
inline constexpr std::size_t WEATHER_TEXT_MAX_BYTES = 32 * 1024;

// The one-line forecast for a place, blocking; runs only on the worker thread. `zone` is the board
// zone (nullptr: the device zone). Must be safe to call from any thread.
using WeatherFetch = std::function<Result<std::string>(double latitude, double longitude,
                                                       const std::string& user_agent, std::size_t max_periods,
                                                       const date::time_zone* zone)>;

// The process-wide fetch that providers without their own use; set once at start-up.
void set_weather_fetch(WeatherFetch fetch);
WeatherFetch weather_fetch();

// What the worker sends: the ticker text, or the error's text with its causes on one line.
using WeatherMessage = std::expected<std::string, std::string>;

// The worker's body: calls `fetch` once, sends one message (a send to a provider that is gone is
// ignored), and ends. Never throws.
void run_weather_fetch(OneShotSender<WeatherMessage> sender, WeatherFetch fetch, std::string user_agent,
                       double latitude, double longitude, std::size_t max_periods, const date::time_zone* zone);

enum class WeatherStatus {
  disabled,  // weather is off in the configuration
  loading,   // on, no answer yet from this provider's first fetch
  ok,        // the last answer was a forecast
  error,     // the last answer was an error (or the worker ended without one)
};

struct WeatherState {
  WeatherStatus status = WeatherStatus::disabled;
  // The last failure's text while `status` is error.
  std::string error;
  bool in_flight = false;

  friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

// Where the cache lives: beside the configuration file, or in the working directory when the path
// has no directory part; no cache without a path.
struct WeatherCacheLocation {
  std::filesystem::path dir;  // empty: the working directory
  bool create_dir = false;

  std::filesystem::path file() const { return dir / WEATHER_CACHE_FILE; }
  std::filesystem::path temp_file() const { return dir / WEATHER_CACHE_TEMP_FILE; }
};
std::optional<WeatherCacheLocation> weather_cache_location(const std::optional<std::filesystem::path>& config_path);

// The cached text, cleaned again (a file an older board wrote may hold raw bytes) and trimmed;
// absent when the file is missing, unreadable, not UTF-8 or blank.
std::optional<std::string> read_weather_cache(const WeatherCacheLocation& where);
// Writes the text byte for byte (the refresh hands it only cleaned text) through the temporary
// file and a rename; the error names the OS failure of the first step that failed.
Result<void> save_weather_cache(const WeatherCacheLocation& where, std::string_view text);

class WeatherRefresh {
 public:
  // Reads the cache now; `fetch` empty means the process-wide fetch at each start.
  WeatherRefresh(std::optional<WeatherCacheLocation> cache, WeatherFetch fetch);

  // Collects a finished fetch, starts the next one when due and returns the ticker source.
  std::string step(Moment now, const config::AppConfig& config, const date::time_zone* zone,
                   std::string ticker_text);

  WeatherState state(const config::AppConfig& config) const;
  const std::optional<std::string>& text() const { return weather_text_; }
  std::optional<Moment> started_at() const { return weather_started_at_; }
  bool in_flight() const { return weather_in_flight_; }

 private:
  void collect();
  bool due(Moment now, std::uint64_t refresh_minutes) const;
  void start(Moment now, const config::AppConfig& config, const date::time_zone* zone);

  std::optional<WeatherCacheLocation> cache_;
  WeatherFetch fetch_;
  std::optional<OneShotReceiver<WeatherMessage>> weather_rx_;
  std::optional<std::string> weather_text_;
  std::optional<Moment> weather_started_at_;
  bool weather_in_flight_ = false;
  bool answered_ = false;
  std::optional<std::string> last_error_;
  // A failing service is reported when that starts, changes and ends, not at every refresh.
  log::RepeatedFailure failures_{log::target::DATA};
};

}  // namespace halvoro::data
