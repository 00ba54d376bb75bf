/*
 * Keeps a forecast line fresh without blocking the caller. Each call of step collects a finished
 * answer, starts a new worker when none is running and the interval has passed, and returns the
 * newest good text. The worker touches no member of WeatherRefresh: it gets its own copies of the
 * strings and the fetch, and replies through the one-shot channel. A good answer is cleaned, kept
 * in memory and written to the cache, which the next WeatherRefresh reads in its constructor.
 */
#include "src/data/weather_state.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/unicode.h"

namespace halvoro::data {
namespace {

using namespace std::chrono;

// Guards the installed fetch. Readers receive a copy, so a slow network call never holds this
// lock.
std::mutex fetch_mutex;
WeatherFetch& installed_fetch() {
  static WeatherFetch fetch;
  return fetch;
}

// Takes the same arguments as a WeatherFetch, so it can stand in for an empty one and its error
// travels the usual path.
Result<std::string> no_client(double, double, const std::string&, std::size_t, const date::time_zone*) {
  return fail(std::string(NO_WEATHER_CLIENT));
}

std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The forecast is no secret: readable by all, like any file the board creates.
constexpr mode_t WEATHER_CACHE_MODE = 0644;
// This is 1,048,576 bytes; the warning in read_weather_cache spells the limit out as 1 MiB and has
// to change with it.
constexpr std::size_t WEATHER_CACHE_MAX_BYTES = 1 << 20;

}  // namespace

void set_weather_fetch(WeatherFetch fetch) {
  std::lock_guard lock(fetch_mutex);
  installed_fetch() = std::move(fetch);
}

WeatherFetch weather_fetch() {
  std::lock_guard lock(fetch_mutex);
  return installed_fetch();
}

// The strings and the fetch are taken by value because the detached thread can outlive the caller.
// The zone is a bare pointer and must stay valid until the fetch ends.
void run_weather_fetch(OneShotSender<WeatherMessage> sender, WeatherFetch fetch, std::string user_agent,
                       double latitude, double longitude, std::size_t max_periods, const date::time_zone* zone) {
  WeatherMessage message;
  try {
    auto result = fetch ? fetch(latitude, longitude, user_agent, max_periods, zone)
                        : no_client(latitude, longitude, user_agent, max_periods, zone);
    if (result) {
      message = std::move(*result);
    } else {
      message = std::unexpected(result.error().to_string(": "));
    }
  } catch (const std::exception& e) {
    message = std::unexpected(std::string(e.what()));
  } catch (...) {
    // An exception that left a thread's function would end the whole program, so even unknown
    // types become a message.
    message = std::unexpected(std::string("weather fetch failed without a message"));
  }
  sender.send(std::move(message));
}

// For "conf/board.toml" the cache directory is "conf" and may be created; for a bare "board.toml"
// the directory is empty and there is nothing to create.
std::optional<WeatherCacheLocation> weather_cache_location(const std::optional<std::filesystem::path>& config_path) {
  if (!config_path) return std::nullopt;
  const auto parent = config_path->parent_path();
  if (parent.empty()) return WeatherCacheLocation{{}, false};
  return WeatherCacheLocation{parent, true};
}

std::optional<std::string> read_weather_cache(const WeatherCacheLocation& where) {
  const auto bytes = file_io::read_regular(where.file(), WEATHER_CACHE_MAX_BYTES);
  if (!bytes) {
    using Kind = file_io::ReadError::Kind;
    // These two cases are logged; a missing file, as on a first run, stays silent.
    if (bytes.error().kind == Kind::not_regular || bytes.error().kind == Kind::too_large) {
      log::warn(log::target::DATA, "skipping weather cache " + where.file().string() +
                                       (bytes.error().kind == Kind::too_large ? ": larger than 1 MiB"
                                                                              : ": not a regular file"));
    }
    return std::nullopt;
  }
  if (!unicode::is_valid_utf8(*bytes)) return std::nullopt;
  const std::string cleaned = unicode::plain_text(*bytes, WEATHER_TEXT_MAX_BYTES);
  const auto text = unicode::trim(cleaned);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

Result<void> save_weather_cache(const WeatherCacheLocation& where, std::string_view text) {
  if (where.create_dir) {
    std::error_code ec;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(where.dir, ec);
    if (ec) return fail(ec.message());
  }
  // A failed write or rename removes the temporary file again.
  if (const int err = file_io::replace_file(where.file(), where.temp_file(), text, WEATHER_CACHE_MODE))
    return fail(os_error_text(err));
  return {};
}

WeatherRefresh::WeatherRefresh(std::optional<WeatherCacheLocation> cache, WeatherFetch fetch)
    : cache_(std::move(cache)), fetch_(std::move(fetch)) {
  // Cached text can be shown before the first answer, while the status still says loading.
  if (cache_) weather_text_ = read_weather_cache(*cache_);
}

std::string WeatherRefresh::step(Moment now, const config::AppConfig& config, const date::time_zone* zone,
                                 std::string ticker_text) {
  // While weather is off the caller's ticker text passes through, and an answer already under way
  // waits uncollected in the channel.
  if (!config.weather.enabled) return ticker_text;
  // Collecting comes first because it clears the in-flight flag, which lets the next fetch start
  // in the same step.
  collect();
  if (!weather_in_flight_ && due(now, config.weather.refresh_minutes)) start(now, config, zone);
  return weather_text_ ? *weather_text_ : std::string(WEATHER_UNAVAILABLE);
}

void WeatherRefresh::collect() {
  if (!weather_rx_) return;
  auto received = weather_rx_->try_recv();
  if (std::holds_alternative<Empty>(received)) return;
  weather_in_flight_ = false;
  weather_rx_.reset();
  answered_ = true;
  // Failures leave weather_text_ alone, so the last good forecast stays on the board while state
  // reports the error.
  if (std::holds_alternative<Disconnected>(received)) {
    last_error_ = "the weather worker ended without an answer";
    failures_.failed("weather fetch failed: " + *last_error_);
    return;
  }
  auto& message = std::get<WeatherMessage>(received);
  if (!message) {
    // The error text is read here before the next statement moves it away.
    failures_.failed("weather fetch failed: " + message.error());
    last_error_ = std::move(message.error());
    return;
  }
  failures_.succeeded("weather fetch works again");
  last_error_.reset();
  // Whatever fetch is installed, the board shows and keeps no raw outside text.
  weather_text_ = unicode::plain_text(*message, WEATHER_TEXT_MAX_BYTES);
  if (!cache_) return;
  // A failed save costs only the cached copy; the new text is already in memory and is shown.
  if (auto saved = save_weather_cache(*cache_, *weather_text_); !saved) {
    log::warn(log::target::DATA, "unable to save weather cache: " + saved.error().message());
  }
}

bool WeatherRefresh::due(Moment now, std::uint64_t refresh_minutes) const {
  if (!weather_started_at_) return true;
  // Below one minute (a hand-edited file) the service would be asked every second.
  const std::uint64_t interval = refresh_minutes < 1 ? 1 : refresh_minutes;
  // Whole seconds from the start to now, rounded down, without a nanosecond difference that could
  // overflow across the supported years.
  const auto now_s = floor<seconds>(now);
  const auto start_s = floor<seconds>(*weather_started_at_);
  std::int64_t elapsed = (now_s - start_s).count();
  // Corrects for the fractions of a second: from 10.7 s to 70.5 s the whole seconds differ by 60,
  // but only 59 full seconds have passed, so a one-minute interval is not yet due.
  if (now - now_s < *weather_started_at_ - start_s) --elapsed;
  // If the clock was set back, nothing is due until it passes the start again. The check also
  // keeps a negative value from becoming a huge unsigned one below.
  if (elapsed < 0) return false;
  // elapsed >= interval minutes, without multiplying the interval.
  return static_cast<std::uint64_t>(elapsed / 60) >= interval;
}

void WeatherRefresh::start(Moment now, const config::AppConfig& config, const date::time_zone* zone) {
  // Recorded before the launch, so a thread that cannot be created is also retried only after the
  // interval.
  weather_started_at_ = now;
  auto [tx, rx] = one_shot<WeatherMessage>();
  // The process-wide fetch is looked up at each start, so one installed after construction is
  // still used.
  WeatherFetch fetch = fetch_ ? fetch_ : weather_fetch();
  try {
    std::thread(run_weather_fetch, std::move(tx), std::move(fetch), config.weather.user_agent,
                config.location.latitude, config.location.longitude, config.weather.max_periods, zone)
        .detach();
  } catch (const std::exception& e) {
    failures_.failed(std::string("weather fetch failed: ") + e.what());
    answered_ = true;
    last_error_ = e.what();
    return;
  }
  // The receiver is stored only once the thread exists; after a failed launch there is no channel
  // for collect to poll.
  weather_rx_ = std::move(rx);
  weather_in_flight_ = true;
}

WeatherState WeatherRefresh::state(const config::AppConfig& config) const {
  if (!config.weather.enabled) return {WeatherStatus::disabled, {}, weather_in_flight_};
  // An error stays visible during the retry, with in_flight set, until a good answer clears it.
  if (last_error_) return {WeatherStatus::error, *last_error_, weather_in_flight_};
  return {answered_ ? WeatherStatus::ok : WeatherStatus::loading, {}, weather_in_flight_};
}

}  // namespace halvoro::data
