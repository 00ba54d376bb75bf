/*
 * Works out how long the loop may sleep before the next frame, from the board's needs and the
 * clock.
 */
#include "src/app/frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace halvoro::app {

double next_frame_in(const FrameDuties& duties) {
  if (duties.interactive) return FRAME_SECONDS;
  double next = std::clamp(duties.to_next_second, 0.0, 1.0) + PAST_THE_SECOND;
  if (duties.board) next = std::min(next, *duties.board);
  // The floor also covers a board wait of zero or less.
  return std::max(next, FRAME_SECONDS);
}

double seconds_to_next_second(double unix_seconds) {
  if (!std::isfinite(unix_seconds)) return 1.0;
  const double left = std::ceil(unix_seconds) - unix_seconds;
  // Exactly on a second, the next one is a full second away.
  return left > 0 ? left : 1.0;
}

}  // namespace halvoro::app
