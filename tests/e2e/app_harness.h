#pragma once
// The board application in a real window with the settings kit's widget registry installed, so
// that a test can find what each frame showed and act on it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "lib/shell/image.h"
#include "lib/shell/shell.h"
#include "src/app/halvoro_app.h"
#include "src/app/settings/kit/registry.h"
#include "src/config/app_config.h"

namespace halvoro::e2e {

// Each frame the board draws, then the test's `step` looks at it; frames follow one another at
// the board's fastest rate. A screenshot asked for with a
// std::string lands in `shots` under that name. Twenty frames after the last step the window
// closes, so the last screenshots are delivered.
class AppHarness : public shell::App {
 public:
  AppHarness(shell::Context& ctx, config::AppConfig config, std::string path,
             std::map<std::string, shell::Image>& shots);

  void update(shell::Context& ctx) final;
  std::array<std::uint8_t, 4> clear_color() const override { return app_->clear_color(); }

 protected:
  // This frame's move, once the board has drawn it; false when the test has nothing left to do.
  virtual bool step(shell::Context& ctx) = 0;

  app::HalvoroApp& app() { return *app_; }
  const app::settings::kit::WidgetRegistry& registry() const { return registry_; }

 private:
  std::unique_ptr<app::HalvoroApp> app_;
  app::settings::kit::WidgetRegistry registry_;
  std::map<std::string, shell::Image>& shots_;
  int after_last_ = 0;
};

// Writes each screenshot to the build directory's artifacts/ as <prefix><name>.png, for a person
// to look at.
void keep_screenshots(const std::map<std::string, shell::Image>& shots, const std::string& prefix);

}  // namespace halvoro::e2e
