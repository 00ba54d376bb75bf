/*
 * Scales premultiplied 8-bit colours and converts them from and to straight alpha, rounding each
 * channel.
 */
#include "src/ui/kit/color.h"

#include <algorithm>
#include <cmath>

namespace halvoro::ui::kit {

namespace {

std::uint8_t scale_channel(std::uint8_t c, float factor) {
  const float v = static_cast<float>(c) * factor + 0.5f;
  if (!(v > 0)) return 0;  // negative factors and NaN give 0
  return static_cast<std::uint8_t>(std::min(std::trunc(v), 255.0f));
}

}  // namespace

Color32 Color32::from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 255) return {r, g, b, 255};
  // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255, so 100.
  auto pm = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
  return {pm(r), pm(g), pm(b), a};
}

Color32 Color32::at_percent(float p) const { return scaled(p / 100.0f); }

Color32 Color32::scaled(float factor) const {
  return {scale_channel(r, factor), scale_channel(g, factor), scale_channel(b, factor), scale_channel(a, factor)};
}

std::uint32_t Color32::to_straight_abgr() const {
  if (a == 0) return 0;  // premultiplied colour without coverage: nothing to blend
  auto un = [this](std::uint8_t c) -> std::uint32_t {
    // Half of `a` is added to round. The trip is not exact: 100 at alpha 128 gives 25564 / 128, so
    // 199. A channel above its alpha would pass 255 and spill into its neighbour, hence the cap.
    return std::min<std::uint32_t>(255, (static_cast<std::uint32_t>(c) * 255 + a / 2) / a);
  };
  return (static_cast<std::uint32_t>(a) << 24) | (un(b) << 16) | (un(g) << 8) | un(r);
}

}  // namespace halvoro::ui::kit
