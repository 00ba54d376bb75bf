/*
 * Turns RGBA pixels between three forms: the top-down Image, the bottom-up Capture and PNG bytes.
 * A Capture flips its rows and forces alpha to 255 as they are taken, so a screenshot can go row
 * by row through encode_png_rows without a second full picture. The encoders meet in encode_into,
 * where a libpng error jumps back to a setjmp and becomes a std::expected error. Decoding uses
 * libpng's simplified png_image API instead, which returns its failures, so it needs no setjmp.
 */
#include "lib/shell/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace shell {

Image Image::filled(int width, int height, std::array<std::uint8_t, 4> colour) {
  Image image;
  // The returned image is still 0 × 0, so valid() is false and pixel() gives zeros.
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  // Widening before multiplying keeps the size out of int range trouble: 30000 × 30000 × 4 is 3.6
  // billion bytes, more than a 32-bit int holds.
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::memcpy(&image.rgba[i], colour.data(), 4);
  return image;
}

bool Image::valid() const {
  // The sign tests must come first. Cast to size_t, -1 × -1 × 4 wraps round to 4, so a four-byte
  // buffer would otherwise pass.
  return width > 0 && height > 0 &&
         rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

std::array<std::uint8_t, 4> Image::pixel(int x, int y) const {
  std::array<std::uint8_t, 4> out{};
  if (x < 0 || y < 0 || x >= width || y >= height || !valid()) return out;
  // The byte offset for x = 1, y = 2 in an image 3 wide is (2 × 3 + 1) × 4 = 28. The checks above
  // keep negative coordinates from reaching the cast.
  std::memcpy(out.data(), &rgba[(static_cast<std::size_t>(y) * width + x) * 4], 4);
  return out;
}

void Image::set_pixel(int x, int y, std::array<std::uint8_t, 4> colour) {
  if (x < 0 || y < 0 || x >= width || y >= height || !valid()) return;
  std::memcpy(&rgba[(static_cast<std::size_t>(y) * width + x) * 4], colour.data(), 4);
}

Capture::Capture(int width, int height, std::vector<std::uint8_t> bottom_up)
    : width(width), height(height), owned_(std::move(bottom_up)) {}

Capture::Capture(int width, int height, std::shared_ptr<Source> source)
    : width(width), height(height), source_(std::move(source)) {}

// The span is a view: it points into owned_ or into memory the source keeps, so it must not
// outlive them. A source takes precedence over owned_.
std::span<const std::uint8_t> Capture::bottom_up() const { return source_ ? source_->pixels() : std::span(owned_); }

bool Capture::upright_row(int y, std::uint8_t* row) const {
  if (width <= 0 || height <= 0 || y < 0 || y >= height) return false;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const auto pixels = bottom_up();
  // Checked before `row` is written, so a false return leaves the caller's buffer as it was.
  if (pixels.size() != stride * static_cast<std::size_t>(height)) return false;
  // Stored rows run the other way: with height 3, row 0 is read from stored row 2 and row 2 from
  // stored row 0.
  std::memcpy(row, pixels.data() + stride * static_cast<std::size_t>(height - 1 - y), stride);
  for (std::size_t i = 3; i < stride; i += 4) row[i] = 255;
  return true;
}

Image Capture::image() const {
  Image out;
  if (width <= 0 || height <= 0) return out;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // Tested once up front because the loop below ignores upright_row's result. Each row asks
  // bottom_up() again, so a source has to keep giving the same pixels.
  if (bottom_up().size() != stride * static_cast<std::size_t>(height)) return out;
  out.width = width;
  out.height = height;
  out.rgba.resize(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) upright_row(y, out.rgba.data() + stride * static_cast<std::size_t>(y));
  return out;
}

// Flips the rows as upright_row does, so image() brings them back in order. Alpha is stored as
// given here, but image() returns it as 255. An invalid image gives an empty capture.
Capture Capture::of(const Image& image) {
  if (!image.valid()) return {};
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> bottom_up(image.rgba.size());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(bottom_up.data() + stride * static_cast<std::size_t>(image.height - 1 - y),
                image.rgba.data() + stride * static_cast<std::size_t>(y), stride);
  return Capture(image.width, image.height, std::move(bottom_up));
}

namespace {

// libpng reports errors through longjmp; the message is kept here before the jump.
struct PngErrors {
  std::string message;
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  if (errors) errors->message = message ? message : "unknown libpng error";
  // libpng requires that an error handler does not return. The jump lands at the setjmp in
  // encode_into.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng falls back to its own flush when given none, and that one treats the io pointer as a
// FILE*, whereas here it is a vector.
void flush_nothing(png_structp) {}

// Kept out of the functions that call setjmp so no C++ object with a destructor lives across it.
bool encode_into(int width, int height, const std::function<void(int, std::uint8_t*)>& fill_row,
                 std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out, PngErrors& errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  if (!png) {
    errors.message = "cannot create the PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errors.message = "cannot create the PNG writer";
    return false;
  }
  // Returns 0 when set and non-zero after on_png_error jumps back. It must precede the writing
  // calls below, and png and info are not changed after it, so both can still be destroyed here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The same buffer serves all rows, which works because png_write_row is done with it when it
    // returns.
    fill_row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image) {
  if (!image.valid()) return std::unexpected(std::string("image size does not match its pixel data"));
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  // The lambda holds references to image and stride, which is fine because encode_png_rows
  // finishes with it before returning.
  return encode_png_rows(image.width, image.height, [&](int y, std::uint8_t* row) {
    std::memcpy(row, image.rgba.data() + stride * static_cast<std::size_t>(y), stride);
  });
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rows(
    int width, int height, const std::function<void(int y, std::uint8_t* row)>& fill_row) {
  if (width <= 0 || height <= 0) return std::unexpected(std::string("image size does not match its pixel data"));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  std::vector<std::uint8_t> out;
  PngErrors errors;
  if (!encode_into(width, height, fill_row, row, out, errors)) return std::unexpected(errors.message);
  return out;
}

std::expected<void, std::string> write_png(const std::string& path, const Image& image) {
  // Encoding comes before opening, since "wb" empties an existing file: an image that cannot be
  // encoded leaves the old file intact.
  auto bytes = encode_png(image);
  if (!bytes) return std::unexpected(bytes.error());
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return std::unexpected("cannot open " + path + " for writing: " + std::strerror(errno));
  if (std::fwrite(bytes->data(), 1, bytes->size(), file.get()) != bytes->size()) {
    return std::unexpected("cannot write " + path + ": " + std::strerror(errno));
  }
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
  // release() stops the unique_ptr from closing the file a second time.
  if (std::fclose(file.release()) != 0) return std::unexpected("cannot write " + path + ": " + std::strerror(errno));
  return {};
}

std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Reads just the header, so the dimensions can be checked before memory is set aside for pixels.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected("not a readable PNG: " + message);
  }
  // The product is taken in 64 bits. With the default limit of 67,108,864, a 16384 × 4096 image
  // just fits and 10000 × 7000 is refused.
  if (png.width == 0 || png.height == 0 || png.width > 0x7fffffffu || png.height > 0x7fffffffu ||
      static_cast<std::uint64_t>(png.width) * png.height > max_pixels) {
    png_image_free(&png);
    return std::unexpected(std::string("PNG dimensions are outside the supported range"));
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 10 × 5 pixels need 200
  // bytes.
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return std::unexpected("not a readable PNG: " + message);
  }
  return image;
}

}  // namespace shell
