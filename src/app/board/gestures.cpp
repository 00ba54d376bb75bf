/*
 * Turns a frame's window events into the board's gestures. The tracker folds the events, in order,
 * into one snapshot; the swipe and corner-tap functions read it and keep their progress in state
 * the caller holds between frames. The shortcut and activity checks read the raw events instead.
 */
#include "src/app/board/gestures.h"

#include <cmath>
#include <limits>
#include <variant>

namespace halvoro::app {

PointerSnapshot PointerTracker::update(std::span<const shell::Event> events) {
  PointerSnapshot out;
  for (const auto& event : events) {
    if (const auto* moved = std::get_if<shell::PointerMovedEvent>(&event)) {
      latest_ = moved->pos;
    } else if (const auto* button = std::get_if<shell::PointerButtonEvent>(&event)) {
      latest_ = button->pos;
      const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(button->button));
      if (button->pressed) {
        buttons_down_ |= bit;
      } else {
        buttons_down_ &= static_cast<std::uint8_t>(~bit);
      }
      if (button->button == shell::PointerButton::primary) {
        if (button->pressed) {
          out.primary_pressed = true;
          press_origin_ = button->pos;
        } else {
          out.primary_released = true;
        }
      }
    } else if (std::holds_alternative<shell::PointerGoneEvent>(event)) {
      // Held buttons and the press origin stay, so a release that follows can still finish a
      // swipe.
      latest_.reset();
    } else if (const auto* focus = std::get_if<shell::FocusEvent>(&event); focus && !focus->focused) {
      buttons_down_ = 0;  // their releases will not reach the window
    }
  }
  out.latest = latest_;
  out.any_down = buttons_down_ != 0;
  out.press_origin = press_origin_;
  return out;
}

int track_swipe(SwipeState& swipe, const PointerSnapshot& p) {
  if (p.primary_pressed) {
    const auto candidate = p.press_origin ? p.press_origin : p.latest;
    if (candidate) {
      if (candidate->y > SWIPE_START_BAND) {
        // A press below the band drops any earlier start, so its release steps nothing.
        swipe = {};
      } else {
        swipe.start = candidate;
        swipe.last = p.latest ? p.latest : candidate;
      }
    }
  }
  // In the release frame `any_down` is already false unless another button is held, so the
  // distance runs to the last position seen while pressed.
  if (p.any_down && p.latest) swipe.last = p.latest;
  if (!p.primary_released) return 0;
  const auto start = swipe.start;
  const auto last = swipe.last;
  swipe = {};
  if (!start || !last) return 0;
  const float dx = last->x - start->x;
  const float dy = last->y - start->y;
  // From (500, 100) to (380, 130), dx is -120 and dy is 30: far enough and level enough, so the
  // result is 1.
  if (std::abs(dx) < SWIPE_MIN_DISTANCE || std::abs(dy) > SWIPE_MAX_DRIFT) return 0;
  return dx < 0 ? 1 : -1;
}

bool count_corner_tap(CornerTaps& taps, const PointerSnapshot& p, SteadyTime now) {
  if (!p.primary_pressed || !p.latest) return false;
  const auto pos = *p.latest;
  // Presses outside the square neither count nor break the row; only time does that.
  if (!(pos.x >= 0 && pos.x <= CORNER_SIZE && pos.y >= 0 && pos.y <= CORNER_SIZE)) return false;
  // The gap is measured from the previous tap, not the first, so five taps may spread over eight
  // seconds.
  if (!taps.last || now - *taps.last > CORNER_TAP_GAP) taps.count = 0;
  if (taps.count < std::numeric_limits<std::uint8_t>::max()) ++taps.count;
  taps.last = now;
  if (taps.count < CORNER_TAPS_NEEDED) return false;
  taps.count = 0;
  return true;
}

bool input_settings_shortcut(std::span<const shell::Event> events) {
  for (const auto& event : events) {
    const auto* key = std::get_if<shell::KeyEvent>(&event);
    if (!key || !key->pressed) continue;
    if (key->key == shell::Key::f1) return true;
    if (key->key == shell::Key::comma && (key->modifiers.ctrl || key->modifiers.command)) return true;
  }
  return false;
}

bool input_has_user_activity(std::span<const shell::Event> events) {
  for (const auto& event : events) {
    if (std::holds_alternative<shell::TextEvent>(event) || std::holds_alternative<shell::KeyEvent>(event) ||
        std::holds_alternative<shell::PointerButtonEvent>(event) || std::holds_alternative<shell::ZoomEvent>(event) ||
        std::holds_alternative<shell::RotateEvent>(event) || std::holds_alternative<shell::TouchEvent>(event) ||
        std::holds_alternative<shell::WheelEvent>(event))
      return true;
  }
  return false;
}

bool controls_awake(SteadyTime last_activity, SteadyTime now) {
  // Equal or reversed times count as awake.
  if (now <= last_activity) return true;
  // The cast drops the fraction: 9.9 s gives 9 and stays awake, 10.0 s gives 10 and does not.
  return std::chrono::duration_cast<std::chrono::seconds>(now - last_activity) < IDLE_TIMEOUT;
}

std::int32_t step_day_offset(std::int32_t offset, int step) {
  // Added in 64 bits, because 2147483647 + 1 would overflow before the checks below could hold it.
  const std::int64_t next = std::int64_t{offset} + step;
  if (next > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (next < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(next);
}

}  // namespace halvoro::app
