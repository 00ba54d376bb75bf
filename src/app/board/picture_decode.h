#pragma once
// Decoding the board's pictures (PNG and JPEG, told apart by their first bytes) to straight-alpha
// RGBA8, scaled down on the way to the size the screen can show, so that a huge picture never
// needs its full size in memory: PNG rows are averaged into the smaller image as they are read,
// JPEG is decoded at a reduced scale first. CMYK and YCCK JPEGs (as print shops deliver logos) are
// converted to RGB; a JPEG in colours a screen cannot show is refused with a text that names them.
// A damaged picture is refused, also when the decoder only warns; so is a PNG whose header chunk
// does not check out.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "lib/shell/image.h"

namespace halvoro::app {

inline constexpr int MAX_IMAGE_SIDE = 8192;  // pixels; larger pictures are refused before decoding

// The most a picture needs: `width` × `height` pixels to cover (0: no bound on that side), and no
// side above `max_side` (the GPU's texture limit; 0: none).
struct PictureBox {
  int width = 0;
  int height = 0;
  int max_side = 0;
};

// The size a `width` × `height` picture is scaled to: the smallest with the aspect ratio kept that
// still covers the box, and within `max_side`; never larger than the picture itself.
struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
PictureSize fitted_size(int width, int height, const PictureBox& box);

std::expected<shell::Image, std::string> decode_image(std::span<const std::uint8_t> bytes, const PictureBox& box = {});

}  // namespace halvoro::app
