#pragma once
// Colours as the board computes them: 8-bit channels with premultiplied alpha. They are turned into
// the renderer's straight-alpha form only when painted.

#include <cstdint>

namespace halvoro::ui::kit {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // Premultiplied channels as given.
  static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  static Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // White at an opacity: all four channels equal to `a`.
  static constexpr Color32 white_alpha(std::uint8_t a) { return {a, a, a, a}; }

  // Each channel times p/100, plus 0.5, truncated, capped at 255 ("colour at p percent").
  Color32 at_percent(float p) const;
  // Each channel times `factor` the same way.
  Color32 scaled(float factor) const;

  // Straight-alpha 0xAABBGGRR as the renderer blends it.
  std::uint32_t to_straight_abgr() const;

  friend constexpr bool operator==(Color32, Color32) = default;
};

inline constexpr Color32 TRANSPARENT{0, 0, 0, 0};
inline constexpr Color32 WHITE{255, 255, 255, 255};
inline constexpr Color32 BLACK{0, 0, 0, 255};

}  // namespace halvoro::ui::kit
