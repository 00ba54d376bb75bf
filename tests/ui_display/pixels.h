#pragma once
// Reading a screenshot: colour distances and the ink of a rectangle.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "lib/shell/image.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/geometry.h"

namespace halvoro::ui::testing {

// Sum of the channel differences, alpha ignored.
inline int distance(std::array<std::uint8_t, 4> p, kit::Color32 c) {
  return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
}

inline kit::Color32 pixel(const shell::Image& image, float x, float y) {
  const auto p = image.pixel(static_cast<int>(x), static_cast<int>(y));
  return kit::Color32::rgb(p[0], p[1], p[2]);
}

// Pixels of `r` (clipped to the image) that differ clearly from `ground`.
inline int ink(const shell::Image& image, kit::Rect r, kit::Color32 ground) {
  int n = 0;
  for (int y = std::max(0, int(r.top())); y < std::min(image.height, int(r.bottom())); ++y)
    for (int x = std::max(0, int(r.left())); x < std::min(image.width, int(r.right())); ++x)
      n += distance(image.pixel(x, y), ground) > 90 ? 1 : 0;
  return n;
}

// Pixels of `r` that differ clearly from the colour most of `r` has.
inline int ink(const shell::Image& image, kit::Rect r) {
  std::map<std::uint32_t, int> counts;
  for (int y = std::max(0, int(r.top())); y < std::min(image.height, int(r.bottom())); ++y) {
    for (int x = std::max(0, int(r.left())); x < std::min(image.width, int(r.right())); ++x) {
      const auto p = image.pixel(x, y);
      ++counts[(p[0] << 16) | (p[1] << 8) | p[2]];
    }
  }
  if (counts.empty()) return 0;
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::uint32_t g = most->first;
  return ink(image, r, kit::Color32::rgb(g >> 16, (g >> 8) & 0xFF, g & 0xFF));
}

}  // namespace halvoro::ui::testing
