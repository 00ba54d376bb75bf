#pragma once
// Numeric helpers with total, defined behaviour: saturating float-to-integer casts (NaN gives 0),
// min/max that ignore a NaN operand, and a clamp whose bounds may cross.

#include <cmath>
#include <concepts>
#include <limits>

namespace halvoro::num {

template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
  if (std::isnan(v)) return 0;
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  // The max of a 64-bit type rounds up in floating point, so compare with >=.
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// max/min of two floats; when one is NaN the other is returned.
template <std::floating_point F>
constexpr F fmax(F a, F b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}
template <std::floating_point F>
constexpr F fmin(F a, F b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

// min(max(v, lo), hi): defined for any bounds; when they cross, hi wins. NaN stays NaN.
template <std::floating_point F>
constexpr F clamp(F v, F lo, F hi) {
  if (std::isnan(v)) return v;
  F r = v < lo ? lo : v;
  return r > hi ? hi : r;
}
template <std::integral I>
constexpr I clamp(I v, I lo, I hi) {
  I r = v < lo ? lo : v;
  return r > hi ? hi : r;
}

}  // namespace halvoro::num
