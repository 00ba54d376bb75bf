/*
 * Turns a screenshot into PNG bytes for upload, from either a premultiplied image or a capture.
 * Both paths check dimensions and buffer size before encoding, and check the encoded size after
 * it. The image path makes a straight-alpha copy first; the capture path feeds the encoder one
 * upright row at a time and needs no such copy.
 */
#include "src/remote/screenshot_png.h"

#include <algorithm>

namespace halvoro::remote {

void unpremultiply_rgba(std::vector<std::uint8_t>& rgba) {
  // A trailing group of fewer than four bytes is left untouched. With alpha 128, a colour of 64
  // becomes 64 * 1.9921875 + 0.5 = 128.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    const float scale = 255.0f / static_cast<float>(a);
    for (std::size_t c = 0; c < 3; ++c) {
      const float v = static_cast<float>(rgba[i + c]) * scale + 0.5f;
      // A colour above its alpha would scale past 255, so it is capped before the narrowing cast.
      rgba[i + c] = static_cast<std::uint8_t>(std::min(255.0f, v));
    }
  }
}

std::expected<std::vector<std::uint8_t>, std::string> encode_screenshot_png(const shell::Image& image,
                                                                            std::size_t max_bytes) {
  if (image.width < 1 || image.height < 1 || image.width > MAX_SCREENSHOT_SIDE || image.height > MAX_SCREENSHOT_SIDE)
    return std::unexpected("screenshot dimensions are outside the supported range");
  // Both sides are at most 8192, so the product cannot overflow.
  const std::size_t needed = static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height);
  if (image.rgba.size() < needed) return std::unexpected("screenshot pixel data is invalid");
  // The caller's image is const, so the conversion works on a copy, which also drops bytes beyond
  // the last pixel.
  shell::Image straight{image.width, image.height,
                       {image.rgba.begin(), image.rgba.begin() + static_cast<std::ptrdiff_t>(needed)}};
  unpremultiply_rgba(straight.rgba);
  auto png = shell::encode_png(straight);
  if (!png) return std::unexpected("failed to encode screenshot: " + png.error());
  if (png->size() > max_bytes) return std::unexpected("encoded screenshot exceeds the 8 MB upload limit");
  return png;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_screenshot_png(const shell::Capture& capture,
                                                                            std::size_t max_bytes) {
  // An upright row is opaque, which straight alpha leaves as it is.
  const std::size_t needed = static_cast<std::size_t>(std::max(capture.width, 0)) * 4 *
                             static_cast<std::size_t>(std::max(capture.height, 0));
  // The pixels are asked for last, so a capture with refused dimensions is never read here. The
  // size must match exactly.
  if (capture.width < 1 || capture.height < 1 || capture.width > MAX_SCREENSHOT_SIDE ||
      capture.height > MAX_SCREENSHOT_SIDE || capture.bottom_up().size() != needed)
    return std::unexpected("screenshot dimensions are outside the supported range");
  auto png = shell::encode_png_rows(capture.width, capture.height,
                                    [&](int y, std::uint8_t* row) { capture.upright_row(y, row); });
  if (!png) return std::unexpected("failed to encode screenshot: " + png.error());
  if (png->size() > max_bytes) return std::unexpected("encoded screenshot exceeds the 8 MB upload limit");
  return png;
}

}  // namespace halvoro::remote
