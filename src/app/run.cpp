#include "src/app/run.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/base/channel.h"
#include "src/base/log.h"
#include "src/external_display/router.h"
#include "src/ui/kit/atlas_cache.h"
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
  // Opened where the router would put it: a screen of another X desktop cannot be reached later.
  options.choose_display = [mode = config.external_display.mode](const std::vector<shell::Display>& screens) {
    return external_display::target_screen(mode, screens);
  };
  // For measuring what a driver that keeps no back buffer costs: every frame swapped whole.
  if (const char* present = std::getenv("HALVORO_PRESENT"); present && std::string_view(present) == "whole")
    options.present_parts = false;
  options.x_display_slow = [](std::string_view display) {
    log::warn(log::target::APP, "the X display " + std::string(display) + " has not answered for " +
                                    std::to_string(shell::X_SLOW_NOTICE.count() / 1000) + " s; waiting up to " +
                                    std::to_string(shell::X_ANSWER_LIMIT.count() / 1000) + " s");
  };
  options.first_present = [](std::string_view mode) {
    log::info(log::target::APP, "first frame on screen", {{"present", std::string(mode)}});
  };
  // The font atlas kept from the last start is read while the window opens.
  std::unique_ptr<ui::kit::ReadAtlas> read_atlas;
  if (auto cache = atlas_cache_path(path)) {
    options.while_opening = [&read_atlas, cache = std::move(*cache)] {
      try {
        read_atlas = ui::kit::read_atlas_cache(cache);
      } catch (const std::exception&) {
        // Nothing read: the first bake rasterises the fonts.
      }
    };
  }
  // A finished background job wakes the loop, which otherwise sleeps until its next frame is due.
  main_loop_waker.store(&shell::wake);
  auto ran = shell::run(options, [config = std::move(config), path = std::move(path), &read_atlas](shell::Context& ctx) {
    auto app = std::make_unique<HalvoroApp>(ctx, config, path);
    app->take_read_atlas(ctx, std::move(read_atlas));
    return app;
  });
  main_loop_waker.store(nullptr);
  if (!ran) return fail(ran.error());
  return {};
}

}  // namespace halvoro::app
