// RGBA8 images as the shell hands them around (textures, screenshots) and a small PNG codec.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace shell {

// Row by row from the top-left corner, four bytes r, g, b, a per pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static Image filled(int width, int height, std::array<std::uint8_t, 4> colour);
  // Both dimensions positive and exactly width × height × 4 bytes.
  bool valid() const;
  std::array<std::uint8_t, 4> pixel(int x, int y) const;
  void set_pixel(int x, int y, std::array<std::uint8_t, 4> colour);
};

// A window's pixels as the GPU hands them back: rows from the bottom up, alpha as drawn (the
// blending's, not what the screen shows). Making the upright, opaque Image of a full-HD capture
// costs tens of milliseconds, so whoever takes one does it beside the frame.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bottom_up;  // RGBA8, width × 4 bytes a row

  // Upright, every alpha 255: what the screen shows. An empty image when the pixels do not fill
  // the capture's size.
  Image image() const;
  // The capture a window showing `image` would give (for tests and benchmarks).
  static Capture of(const Image& image);
};

// PNG of colour type RGBA, 8 bits per channel, fast compression, adaptive filtering, no metadata.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image);
std::expected<void, std::string> write_png(const std::string& path, const Image& image);

// Any PNG, converted to RGBA8. Images with more than `max_pixels` pixels are refused before
// their pixels are allocated.
std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                             std::uint64_t max_pixels = 8192ull * 8192ull);

}  // namespace shell
