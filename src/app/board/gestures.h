#pragma once
// What the person at the screen does, read from one frame's input: the pointer (for the swipe that
// steps the test day and the five taps in the top-left corner that open the settings window), the
// settings shortcut, and whether there was any activity at all (which shows the display controls).
//
// Touches reach the pointer as SDL's pointer events for them; the touch events themselves count
// as activity only. All pure over the events, the state structs and the times given.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "lib/shell/shell.h"

namespace halvoro::app {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr float SWIPE_START_BAND = 140.0f;     // presses at y <= this may start a swipe
inline constexpr float SWIPE_MIN_DISTANCE = 90.0f;    // horizontal, at least
inline constexpr float SWIPE_MAX_DRIFT = 70.0f;       // vertical, at most
inline constexpr std::chrono::seconds IDLE_TIMEOUT{10};
inline constexpr shell::Vec2 OVERLAY_OFFSET{-12.0f, 12.0f};  // from the screen's top-right corner
inline constexpr float CORNER_SIZE = 96.0f;           // the square 0..96 × 0..96
inline constexpr std::chrono::seconds CORNER_TAP_GAP{2};  // at most, between two taps
inline constexpr std::uint8_t CORNER_TAPS_NEEDED = 5;

// The pointer as the frame ends, and what its primary button did during the frame.
struct PointerSnapshot {
  std::optional<shell::Vec2> latest;
  bool primary_pressed = false;
  bool primary_released = false;
  bool any_down = false;
  std::optional<shell::Vec2> press_origin;
};

// Keeps the pointer's position and buttons between frames (a frame's events only say what changed).
class PointerTracker {
 public:
  PointerSnapshot update(std::span<const shell::Event> events);

 private:
  std::optional<shell::Vec2> latest_;
  std::optional<shell::Vec2> press_origin_;
  std::uint8_t buttons_down_ = 0;  // one bit per shell::PointerButton
};

struct SwipeState {
  std::optional<shell::Vec2> start;
  std::optional<shell::Vec2> last;
};

// Follows a swipe; on release returns the day step it makes: +1 for a swipe to the left, -1 for one
// to the right, 0 for anything else.
int track_swipe(SwipeState& swipe, const PointerSnapshot& pointer);

struct CornerTaps {
  std::uint8_t count = 0;
  std::optional<SteadyTime> last;
};

// Counts a press in the corner square; true when it is the fifth in a row (the count starts over).
bool count_corner_tap(CornerTaps& taps, const PointerSnapshot& pointer, SteadyTime now);

// F1, or Comma with Ctrl or the command key.
bool input_settings_shortcut(std::span<const shell::Event> events);

// Text, a key, a pointer button, a zoom, a rotation, a touch or the wheel. Moving the pointer,
// clipboard events, focus changes and screenshots are not activity.
bool input_has_user_activity(std::span<const shell::Event> events);

// True while the controls stay up: less than ten whole seconds since the last activity.
bool controls_awake(SteadyTime last_activity, SteadyTime now);

// `offset` + `step`, held at the ends of the 32-bit range.
std::int32_t step_day_offset(std::int32_t offset, int step);

}  // namespace halvoro::app
