#pragma once
// A PNG made in memory for pictures to decode.

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace halvoro::testing {

namespace detail {
// libpng's own error path jumps back with longjmp, which leaves the writer's locals undefined: a
// fault in making a fixture ends the program instead.
[[noreturn]] inline void abort_on_png_error(png_structp, png_const_charp) { std::abort(); }

inline void append_png_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
}  // namespace detail

// An RGBA PNG written one row at a time, so that even a huge one needs no picture in memory: the
// colour of the pixel at (x, y) comes from `colour(x, y)` as four bytes.
template <typename Colour>
std::vector<std::uint8_t> streamed_png(int width, int height, Colour colour) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::abort_on_png_error, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, detail::append_png_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto c = colour(x, y);
      std::copy(c.begin(), c.end(), row.begin() + x * 4);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace halvoro::testing
