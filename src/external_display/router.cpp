#include "src/external_display/router.h"

#include <unistd.h>

#include <string>

#include "src/base/log.h"

namespace halvoro::external_display {
namespace {

constexpr int MAIN_SCREEN = 0;

bool on_main_thread() { return ::gettid() == ::getpid(); }

}  // namespace

std::optional<int> target_screen(config::ExternalDisplayMode mode, const std::vector<shell::Display>& screens) {
  const shell::Display* main = nullptr;
  const shell::Display* external = nullptr;
  for (const auto& s : screens) {
    if (s.index == MAIN_SCREEN) {
      if (!main) main = &s;
    } else if (!external) {
      external = &s;
    }
  }
  const shell::Display* target = mode == config::ExternalDisplayMode::automatic && external ? external : main;
  if (!target) return std::nullopt;
  return target->index;
}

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
  const auto target = target_screen(mode, list);
  if (!target) return;
  const bool move = *current != *target;
  // A window that cannot go there (a screen of another X desktop) stays, and is not logged again.
  if (move && !screens.move_window_to(*target)) return;
  // Logged when the window moves or its screen changed under it, and when it opened on the
  // external screen; a window that stays where it was last logged is not logged again.
  if (!move && *target == routed_to_.value_or(MAIN_SCREEN)) return;
  routed_to_ = *target;
  shell::PixelRect bounds;
  for (const auto& s : list)
    if (s.index == *target) bounds = s.bounds;
  log::info(log::target::EXTERNAL_DISPLAY, "routed iOS board window",
            {{"external", *target != MAIN_SCREEN ? "true" : "false"},
             {"width", std::to_string(bounds.width)},
             {"height", std::to_string(bounds.height)}});
}

}  // namespace halvoro::external_display
