#pragma once
// The live provider: the day data of the configured place, language and content, computed afresh
// on every call, with the weather fetched in the background and the per-date content cached.

#include <filesystem>
#include <optional>
#include <string>

#include "src/config/app_config.h"
#include "src/data/content_store.h"
#include "src/data/provider.h"
#include "src/data/weather_state.h"

namespace date {
class time_zone;
}

namespace halvoro::data {

inline constexpr std::string_view CONFIGURATION_ERROR_PREFIX = "Configuration error: ";

class ConfigProvider final : public DataProvider {
 public:
  // Never fails: validation messages are logged and the configuration is used as it is. Without a
  // path there is no weather cache and content is found without the configuration's directory.
  // `fetch` empty: the process-wide weather fetch (set_weather_fetch).
  ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path,
                 WeatherFetch fetch = {});

  DisplayData get(Moment now, std::string ticker_text) override;
  WeatherState weather_state() const override;

  const config::AppConfig& config() const { return config_; }
  // The zone named by the configuration's `timezone`; nullptr: the device zone is used.
  const date::time_zone* timezone() const { return timezone_; }
  const std::optional<std::filesystem::path>& config_dir() const { return content_.config_dir(); }
  const WeatherRefresh& weather() const { return weather_; }

 private:
  config::AppConfig config_;
  const date::time_zone* timezone_ = nullptr;
  WeatherRefresh weather_;
  ContentStore content_;
};

}  // namespace halvoro::data
