#include "src/remote/screenshot_png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

namespace halvoro::remote {

void unpremultiply_rgba(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    const float scale = 255.0f / static_cast<float>(a);
    for (std::size_t c = 0; c < 3; ++c) {
      const float v = static_cast<float>(rgba[i + c]) * scale + 0.5f;
      rgba[i + c] = static_cast<std::uint8_t>(std::min(255.0f, v));
    }
  }
}

namespace {

struct PngSink {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(png_get_error_ptr(png))->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}
void on_flush(png_structp) {}

// Kept out of the function that calls setjmp, so no local of it is live across the jump.
bool write_png(PngSink& sink, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) {
    sink.error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    sink.error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba.data() + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_screenshot_png(const shell::Image& image,
                                                                            std::size_t max_bytes) {
  if (image.width < 1 || image.height < 1 || image.width > MAX_SCREENSHOT_SIDE || image.height > MAX_SCREENSHOT_SIDE)
    return std::unexpected("screenshot dimensions are outside the supported range");
  std::vector<std::uint8_t> rgba = image.rgba;
  unpremultiply_rgba(rgba);
  // Both sides are at most 8192, so the product cannot overflow.
  const std::size_t needed = static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height);
  if (rgba.size() < needed) return std::unexpected("screenshot pixel data is invalid");
  PngSink sink;
  if (!write_png(sink, static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), rgba))
    return std::unexpected("failed to encode screenshot: " + sink.error);
  if (sink.bytes.size() > max_bytes) return std::unexpected("encoded screenshot exceeds the 8 MB upload limit");
  return std::move(sink.bytes);
}

}  // namespace halvoro::remote
