#include "tests/e2e/app_harness.h"

#include "src/app/frame_schedule.h"

#include <any>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace halvoro::e2e {

namespace kit = app::settings::kit;

AppHarness::AppHarness(shell::Context& ctx, config::AppConfig config, std::string path,
                       std::map<std::string, shell::Image>& shots)
    : app_(std::make_unique<app::HalvoroApp>(ctx, std::move(config), std::move(path))), shots_(shots) {}

void AppHarness::update(shell::Context& ctx) {
  for (const auto& event : ctx.events())
    if (const auto* shot = std::get_if<shell::ScreenshotEvent>(&event))
      if (const auto* name = std::any_cast<std::string>(&shot->user_data)) shots_[*name] = shot->image();
  registry_.begin_frame();
  kit::install_registry(&registry_);
  app_->update(ctx);
  kit::install_registry(nullptr);
  if (!step(ctx) && ++after_last_ == 20) ctx.request_close();
  // The steps run every frame, as fast as frames run while a person works the board (an idle
  // board alone would wait for its clock's next second).
  ctx.request_repaint_after(app::FRAME_SECONDS);
}

void keep_screenshots(const std::map<std::string, shell::Image>& shots, const std::string& prefix) {
  const std::filesystem::path artifacts = HALVORO_BINARY_DIR "/artifacts";
  std::error_code ec;
  std::filesystem::create_directories(artifacts, ec);
  for (const auto& [name, image] : shots)
    (void)shell::write_png((artifacts / (prefix + name + ".png")).string(), image);
}

}  // namespace halvoro::e2e
