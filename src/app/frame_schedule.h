#pragma once
// When the next frame is due. The board runs a frame when something on it is due to move (a
// glide, the end of a scroll's wait, the ticker, the flash, the video, the donation card's
// rotation), when the clock shows the next second, and while a person is at it (the settings
// window, the System Status window, the display controls); otherwise it waits. Input, a finished
// background job and the window's own events wake the loop without asking.

#include <optional>

namespace halvoro::app {

// The fastest the board asks for frames (about 60 a second).
inline constexpr double FRAME_SECONDS = 0.016;
// How far past a whole second the clock's frame runs, so the new second is there to show.
inline constexpr double PAST_THE_SECOND = 0.002;

struct FrameDuties {
  // The board's own next frame (BoardViewState::next_frame_in); none when nothing on it moves.
  std::optional<double> board;
  // Seconds until the clock's next whole second.
  double to_next_second = 1.0;
  // A window or overlay a person works with is shown: frames run as fast as they may.
  bool interactive = false;
};

// Seconds from now to the next frame.
double next_frame_in(const FrameDuties& duties);

// Seconds from `unix_seconds` to the next whole second.
double seconds_to_next_second(double unix_seconds);

}  // namespace halvoro::app
