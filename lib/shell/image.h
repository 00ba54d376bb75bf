// RGBA8 images as the shell hands them around (textures, screenshots) and a small PNG codec.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
// blending's, not what the screen shows). The shell reads them from the GPU when they are first
// asked for, on the asking thread, into memory it keeps for the next capture; making the upright,
// opaque picture of a full-HD capture costs milliseconds more. So whoever takes one does both
// beside the frame. Safe to read from any thread.
struct Capture {
  // Where the pixels come from when first asked for. `pixels` may be called from several threads.
  struct Source {
    virtual ~Source() = default;
    virtual std::span<const std::uint8_t> pixels() = 0;
  };

  int width = 0;
  int height = 0;

  Capture() = default;
  Capture(int width, int height, std::vector<std::uint8_t> bottom_up);
  Capture(int width, int height, std::shared_ptr<Source> source);

  // RGBA8, width × 4 bytes a row; empty when the pixels were lost.
  std::span<const std::uint8_t> bottom_up() const;
  // Upright, every alpha 255: what the screen shows. An empty image when the pixels do not fill
  // the capture's size.
  Image image() const;
  // Row `y` of image() (0 at the top) into `row` (width × 4 bytes); false when the pixels do not
  // fill the capture's size.
  bool upright_row(int y, std::uint8_t* row) const;
  // The capture a window showing `image` would give (for tests and benchmarks).
  static Capture of(const Image& image);

 private:
  std::vector<std::uint8_t> owned_;
  std::shared_ptr<Source> source_;
};

// PNG of colour type RGBA, 8 bits per channel, fast compression, adaptive filtering, no metadata.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image);
// The same PNG of an image of `width` × `height` whose rows `fill_row(y, row)` writes, top first,
// one at a time into the same row of width × 4 bytes (no picture of the whole is made).
std::expected<std::vector<std::uint8_t>, std::string> encode_png_rows(
    int width, int height, const std::function<void(int y, std::uint8_t* row)>& fill_row);
std::expected<void, std::string> write_png(const std::string& path, const Image& image);

// Any PNG, converted to RGBA8. Images with more than `max_pixels` pixels are refused before
// their pixels are allocated.
std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                             std::uint64_t max_pixels = 8192ull * 8192ull);

}  // namespace shell
