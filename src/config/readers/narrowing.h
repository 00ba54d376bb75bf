#pragma once
// Narrowing a double to the nearest float, defined for every input: a magnitude that rounds
// beyond the float range becomes an infinity of the value's sign (a plain cast would be undefined).

#include <cmath>
#include <limits>

namespace halvoro::config {

inline float narrow_to_f32(double d) {
  // Halfway between FLT_MAX and 2^128: from here on, rounding to nearest gives infinity.
  constexpr double OVERFLOW_THRESHOLD = 0x1.ffffffp127;
  if (std::isnan(d)) return std::copysign(std::numeric_limits<float>::quiet_NaN(), static_cast<float>(std::signbit(d) ? -1 : 1));
  if (std::fabs(d) >= OVERFLOW_THRESHOLD) return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(d < 0 ? -1 : 1));
  return static_cast<float>(d);
}

}  // namespace halvoro::config
