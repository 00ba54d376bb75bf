#include "src/app/run.h"

#include <memory>

#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/base/log.h"
#include "src/weather/nws_ticker.h"

namespace halvoro::app {

Result<void> run(config::AppConfig config, std::string path) {
  data::set_weather_fetch(weather::nws_weather_fetch());
  shell::set_texture_error_reporter([](const std::string& name, const std::string& error) {
    log::warn(log::target::APP, "failed uploading texture " + name + ": " + error);
  });
  shell::Options options;
  options.title = config.window_title;
  options.fullscreen = config.fullscreen;
  auto ran = shell::run(options, [config = std::move(config), path = std::move(path)](shell::Context& ctx) {
    return std::make_unique<HalvoroApp>(ctx, config, path);
  });
  if (!ran) return fail(ran.error());
  return {};
}

}  // namespace halvoro::app
