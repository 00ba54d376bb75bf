#pragma once
// Keeping the board's one window on the right screen: on the first external screen when one is
// attached and the configuration asks for it, else on the device's own (main) screen.
//
// The router looks at the screens at most once a second (unless forced) and moves the window only
// when it is on the wrong screen. Screens come through `Screens`, over the shell's displays on the
// board and a fake list in tests. Main thread only.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "lib/shell/shell.h"
#include "src/config/enums.h"

namespace halvoro::external_display {

inline constexpr std::chrono::seconds ROUTING_INTERVAL{1};

// The screens the window can be on; index 0 is the main screen.
class Screens {
 public:
  virtual ~Screens() = default;
  // Connected screens in the system's order, each with its index and bounds.
  virtual std::vector<shell::Display> screens() const = 0;
  // The screen the window is on; none while there is no window.
  virtual std::optional<int> window_screen() const = 0;
  // Puts the window on `screen`, covering its bounds. False when there is no such screen.
  virtual bool move_window_to(int screen) = 0;
};

// The shell's displays and window.
class ShellScreens final : public Screens {
 public:
  explicit ShellScreens(shell::Context& ctx) : ctx_(ctx) {}
  std::vector<shell::Display> screens() const override { return shell::displays(); }
  std::optional<int> window_screen() const override { return ctx_.window_display(); }
  bool move_window_to(int screen) override { return ctx_.move_window_to_display(screen); }

 private:
  shell::Context& ctx_;
};

// The screen the window belongs on for `mode`: the first screen other than the main one when the
// mode is automatic and there is one, else the main screen; none when the list has neither.
std::optional<int> target_screen(config::ExternalDisplayMode mode, const std::vector<shell::Display>& screens);

class IosExternalDisplayRouter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit IosExternalDisplayRouter(std::function<Clock::time_point()> now = [] { return Clock::now(); })
      : now_(std::move(now)) {}

  // Routes the window for `mode`; `force` skips the once-a-second throttle.
  void update(Screens& screens, config::ExternalDisplayMode mode, bool force);

  const std::optional<Clock::time_point>& last_check() const { return last_check_; }

 private:
  std::function<Clock::time_point()> now_;
  std::optional<Clock::time_point> last_check_;
  std::optional<int> routed_to_;  // the screen of the last routing logged
};

}  // namespace halvoro::external_display
