/*
 * Plain value types for layout: a box is kept as two corners, with y growing downward. Nothing
 * sorts or checks the corners, so an operation that takes away too much leaves max below min, and
 * `is_positive` is the test for that. Margins act on a box through the free `shrink` and `expand`.
 * `align_in` places a length on one axis, and `Align2` applies it to x and y separately.
 */
#pragma once
// Points, rectangles, margins and alignment of the board's toolkit. Lengths are in points.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace halvoro::ui::kit {

inline constexpr float INF = std::numeric_limits<float>::infinity();

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

struct Rect {
  Vec2 min, max;
  static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect everything() { return {{-INF, -INF}, {INF, INF}}; }
  // Inside-out corners make this the starting value for a bounding box: `union_with` takes
  // min(INF, a) = a and max(-INF, b) = b, while a default Rect would pull in the origin.
  static constexpr Rect nothing() { return {{INF, INF}, {-INF, -INF}}; }
  constexpr float left() const { return min.x; }
  constexpr float right() const { return max.x; }
  constexpr float top() const { return min.y; }
  constexpr float bottom() const { return max.y; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  constexpr bool is_positive() const { return max.x > min.x && max.y > min.y; }
  // Edges count as inside, so a point on the border of two adjoining boxes is in both;
  // `intersects` is strict, and boxes that only touch do not meet.
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr bool intersects(const Rect& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
  // Boxes that lie apart give a negative size: x 0..10 with 20..30 becomes 20..10, width -10.
  constexpr Rect intersect(const Rect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  constexpr Rect union_with(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr Rect shrink(float d) const { return {{min.x + d, min.y + d}, {max.x - d, max.y - d}}; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Whole-point margins, as the toolkit's frames take them.
struct Margin {
  int left = 0, right = 0, top = 0, bottom = 0;
  static constexpr Margin same(int v) { return {v, v, v, v}; }
  static constexpr Margin symmetric(int x, int y) { return {x, x, y, y}; }
  constexpr Vec2 sum() const { return {float(left + right), float(top + bottom)}; }
  friend constexpr bool operator==(const Margin&, const Margin&) = default;
};

// A scaled length taken to a whole point (halves away from zero), limited to -128..127.
inline int whole_points(float v) {
  // Must come first: clamp lets NaN through, and converting NaN to int is undefined.
  if (std::isnan(v)) return 0;  // as a saturating cast does
  const float r = std::round(v);
  // Clamped while still a float, because converting an out-of-range float is undefined too; 300.4
  // gives 127, and so does infinity.
  return static_cast<int>(std::clamp(r, -128.0f, 127.0f));
}

inline constexpr Rect shrink(const Rect& r, const Margin& m) {
  return {{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
}
inline constexpr Rect expand(const Rect& r, const Margin& m) {
  return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}};
}

enum class Align : std::uint8_t { min, center, max };

// Position of a length `inner` within [lo, hi] for an alignment.
inline constexpr float align_in(Align a, float lo, float hi, float inner) {
  switch (a) {
    case Align::min: return lo;
    // An `inner` longer than the range sticks out equally on both sides: 140 within 0..100 starts
    // at -20. With `max` it would start at -40, sticking out on the low side only.
    case Align::center: return (lo + hi - inner) / 2;
    case Align::max: return hi - inner;
  }
  return lo;
}

struct Align2 {
  Align x = Align::min, y = Align::min;
  // The point of `r` this alignment names (left-top, centre, right-bottom, ...).
  constexpr Vec2 point_of(const Rect& r) const {
    // A zero length reduces `align_in` to the low edge, the middle or the high edge itself.
    return {align_in(x, r.min.x, r.max.x, 0), align_in(y, r.min.y, r.max.y, 0)};
  }
  // The rectangle of `size` whose named point is `p`.
  constexpr Rect anchor_rect(Vec2 p, Vec2 size) const {
    // The share of the size that lies before `p`: with `max`, p.x = 100 and width 30 give 70..100.
    const float fx = x == Align::min ? 0.f : x == Align::center ? 0.5f : 1.f;
    const float fy = y == Align::min ? 0.f : y == Align::center ? 0.5f : 1.f;
    return Rect::from_min_size({p.x - size.x * fx, p.y - size.y * fy}, size);
  }
};
inline constexpr Align2 LEFT_TOP{Align::min, Align::min};
inline constexpr Align2 CENTER_TOP{Align::center, Align::min};
inline constexpr Align2 RIGHT_TOP{Align::max, Align::min};
inline constexpr Align2 LEFT_CENTER{Align::min, Align::center};
inline constexpr Align2 CENTER_CENTER{Align::center, Align::center};
inline constexpr Align2 RIGHT_CENTER{Align::max, Align::center};
inline constexpr Align2 LEFT_BOTTOM{Align::min, Align::max};
inline constexpr Align2 CENTER_BOTTOM{Align::center, Align::max};
inline constexpr Align2 RIGHT_BOTTOM{Align::max, Align::max};

}  // namespace halvoro::ui::kit
