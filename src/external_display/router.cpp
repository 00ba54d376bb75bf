#include "src/external_display/router.h"

#include <unistd.h>

#include <string>

#include "src/base/log.h"

namespace halvoro::external_display {
namespace {

constexpr int MAIN_SCREEN = 0;

bool on_main_thread() { return ::gettid() == ::getpid(); }

}  // namespace

void IosExternalDisplayRouter::update(Screens& screens, config::ExternalDisplayMode mode, bool force) {
  const auto now = now_();
  if (!force && last_check_ && now >= *last_check_ && now - *last_check_ < ROUTING_INTERVAL) return;
  last_check_ = now;  // every outcome below counts as a run
  if (!on_main_thread()) {
    log::warn(log::target::EXTERNAL_DISPLAY, "external display routing must run on the iOS main thread");
    return;
  }
  const auto current = screens.window_screen();
  if (!current) return;  // no window yet

  const auto list = screens.screens();
  const shell::Display* main = nullptr;
  const shell::Display* external = nullptr;
  for (const auto& s : list) {
    if (s.index == MAIN_SCREEN) {
      if (!main) main = &s;
    } else if (!external) {
      external = &s;
    }
  }
  const shell::Display* target = mode == config::ExternalDisplayMode::automatic && external ? external : main;
  if (!target || *current == target->index) return;
  if (!screens.move_window_to(target->index)) return;
  log::info(log::target::EXTERNAL_DISPLAY, "routed iOS board window",
            {{"external", target->index != MAIN_SCREEN ? "true" : "false"},
             {"width", std::to_string(target->bounds.width)},
             {"height", std::to_string(target->bounds.height)}});
}

}  // namespace halvoro::external_display
