#include "src/app/board/picture_decode.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace halvoro::app {
namespace {

constexpr std::array<std::uint8_t, 8> PNG_MAGIC = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 3> JPEG_MAGIC = {0xff, 0xd8, 0xff};
// An interlaced PNG is only whole after its last pass, so it is decoded at full size first.
constexpr std::uint64_t MAX_INTERLACED_PIXELS = 4096ull * 4096ull;

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height) {
  if (width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE) return std::nullopt;
  return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
         std::to_string(MAX_IMAGE_SIDE) + " x " + std::to_string(MAX_IMAGE_SIDE);
}

// [SECTION] Scaling down

// Averages rows of a larger straight-alpha RGBA image into a smaller one as they arrive, so that
// only one row of the large image is ever held. Colours are weighted by their alpha, so that
// transparent pixels lend no colour to the edge of what is drawn.
class RowScaler {
 public:
  RowScaler(int src_width, int src_height, int width, int height)
      : src_height_(src_height), column_(static_cast<std::size_t>(src_width)),
        sums_(static_cast<std::size_t>(width) * 5) {
    image_.width = width;
    image_.height = height;
    image_.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int x = 0; x < src_width; ++x) {
      column_[static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(width) /
                                     static_cast<std::uint64_t>(src_width));
    }
  }

  void add_row(int y, const std::uint8_t* rgba) {
    const int row = static_cast<int>(static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(image_.height) /
                                     static_cast<std::uint64_t>(src_height_));
    if (row != row_) flush();
    row_ = row;
    for (std::size_t x = 0; x < column_.size(); ++x) {
      const std::uint8_t* p = rgba + x * 4;
      std::uint64_t* sum = &sums_[column_[x] * 5];
      sum[0] += std::uint64_t{p[0]} * p[3];
      sum[1] += std::uint64_t{p[1]} * p[3];
      sum[2] += std::uint64_t{p[2]} * p[3];
      sum[3] += p[3];
      sum[4] += 1;
    }
  }

  shell::Image finish() {
    flush();
    return std::move(image_);
  }

 private:
  void flush() {
    if (row_ < 0) return;
    std::uint8_t* out = image_.rgba.data() + static_cast<std::size_t>(row_) * static_cast<std::size_t>(image_.width) * 4;
    for (int x = 0; x < image_.width; ++x, out += 4) {
      std::uint64_t* sum = &sums_[static_cast<std::size_t>(x) * 5];
      if (sum[4] != 0) {
        for (int c = 0; c < 3; ++c) out[c] = sum[3] == 0 ? 0 : static_cast<std::uint8_t>(sum[c] / sum[3]);
        out[3] = static_cast<std::uint8_t>(sum[3] / sum[4]);
      }
      std::fill(sum, sum + 5, 0);
    }
    row_ = -1;
  }

  int src_height_;
  std::vector<std::uint32_t> column_;  // the column of the small image each source column adds to
  std::vector<std::uint64_t> sums_;    // per column: r·a, g·a, b·a, a, count
  int row_ = -1;
  shell::Image image_;
};

shell::Image scale_whole(const std::uint8_t* rgba, int width, int height, PictureSize to) {
  RowScaler scaler(width, height, to.width, to.height);
  for (int y = 0; y < height; ++y) scaler.add_row(y, rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
  return scaler.finish();
}

// [SECTION] PNG

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         std::uint32_t{bytes[at + 3]};
}

// The header chunk right after the signature, checked before its numbers are believed.
std::expected<PictureSize, std::string> png_header(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t IHDR_END = 8 + 4 + 4 + 13 + 4;
  if (bytes.size() < IHDR_END) return std::unexpected(std::string("PNG header is damaged: the file ends inside it"));
  if (be32(bytes, 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return std::unexpected(std::string("PNG header is damaged: the first chunk is not a header chunk"));
  if (crc32_of(bytes.subspan(12, 17)) != be32(bytes, 29))
    return std::unexpected(std::string("PNG header is damaged: its checksum does not match"));
  const std::uint32_t width = be32(bytes, 16), height = be32(bytes, 20);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
    return std::unexpected(std::string("PNG header is damaged: width or height is out of range"));
  if (auto problem = too_large(width, height)) return std::unexpected(*problem);
  return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

// What the libpng callbacks share with the decoder. Everything with a destructor lives here, not
// in the function that calls setjmp.
struct PngRead {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  PictureBox box;
  std::string error;
  std::string warning;
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> whole;  // interlaced pictures only
  std::vector<png_bytep> rows;
  std::optional<RowScaler> scaler;
  std::optional<shell::Image> image;

  // After the header: the buffers for the rows; false with `error` set when it cannot be scaled.
  bool begin(int width, int height, bool interlaced) {
    const PictureSize to = fitted_size(width, height, box);
    scaler.emplace(width, height, to.width, to.height);
    if (!interlaced) {
      row.resize(static_cast<std::size_t>(width) * 4);
      return true;
    }
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MAX_INTERLACED_PIXELS) {
      error = "interlaced PNG of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels is too large to scale down";
      return false;
    }
    whole.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    rows.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = whole.data() + static_cast<std::size_t>(y) * width * 4;
    return true;
  }
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (read->bytes.size() - read->at < length) png_error(png, "the image data ends early");
  std::memcpy(out, read->bytes.data() + read->at, length);
  read->at += length;
}

void png_on_error(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  read->error = message ? message : "unknown PNG error";
  png_longjmp(png, 1);
}

// A warning about an ancillary chunk ("iCCP: known incorrect sRGB profile") leaves the pixels as
// they are; any other means damaged image data.
void png_on_warning(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  const std::string_view text = message ? message : "unknown PNG warning";
  const bool ancillary = text.size() > 5 && std::islower(static_cast<unsigned char>(text[0])) && text[4] == ':';
  if (!ancillary && read->warning.empty()) read->warning = std::string(text);
}

// No object with a destructor may live in this function: libpng leaves it by longjmp.
bool png_decode_rows(PngRead& read) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, png_on_error, png_on_warning);
  if (!png) {
    read.error = "cannot create the PNG reader";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    read.error = "cannot create the PNG reader";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &read, png_read_bytes);
  png_read_info(png, info);
  const auto width = static_cast<int>(png_get_image_width(png, info));
  const auto height = static_cast<int>(png_get_image_height(png, info));
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row layout");
  if (!read.begin(width, height, passes > 1)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (passes > 1) {
    png_read_image(png, read.rows.data());
    for (int y = 0; y < height; ++y) read.scaler->add_row(y, read.rows[static_cast<std::size_t>(y)]);
  } else {
    for (int y = 0; y < height; ++y) {
      png_read_row(png, read.row.data(), nullptr);
      read.scaler->add_row(y, read.row.data());
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::expected<shell::Image, std::string> decode_png_image(std::span<const std::uint8_t> bytes, const PictureBox& box) {
  if (auto header = png_header(bytes); !header) return std::unexpected(header.error());
  PngRead read;
  read.bytes = bytes;
  read.box = box;
  if (!png_decode_rows(read)) return std::unexpected("not a readable PNG: " + read.error);
  if (!read.warning.empty()) return std::unexpected("damaged PNG: " + read.warning);
  return read.scaler->finish();
}

// [SECTION] JPEG

// What the markers before the first scan say of a JPEG's colours: the frame's component count and
// whether an Adobe (APP14) marker is there. The decoder keeps the latter to itself.
struct JpegColours {
  int components = 0;
  bool adobe = false;
};

JpegColours jpeg_colours(std::span<const std::uint8_t> bytes) {
  JpegColours found;
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= bytes.size() && bytes[at] == 0xff) {
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) break;  // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
      at += 2;
      continue;
    }
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) break;
    const std::span<const std::uint8_t> body = bytes.subspan(at + 4, length - 2);
    const bool start_of_frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (start_of_frame && body.size() >= 6) found.components = body[5];
    if (marker == 0xee && body.size() >= 5 && std::memcmp(body.data(), "Adobe", 5) == 0) found.adobe = true;
    at += 2 + length;
  }
  return found;
}

std::string jpeg_colourspace_name(int colourspace) {
  switch (colourspace) {
    case TJCS_RGB: return "RGB";
    case TJCS_YCbCr: return "YCbCr";
    case TJCS_GRAY: return "grayscale";
    case TJCS_CMYK: return "CMYK";
    case TJCS_YCCK: return "YCCK";
    default: return "unknown";
  }
}

std::string unsupported_colours(std::string_view what) { return "unsupported JPEG colour format: " + std::string(what); }

// CMYK pixels (as the decoder gives CMYK and YCCK pictures) to opaque RGBA in place, by the naive
// formula: print colours have no exact screen equivalent without a colour profile, but a logo
// comes out in its hues. Adobe's applications, which write the APP14 marker, store the inks
// inverted (255 is no ink), as nearly every print-shop file has them.
void cmyk_to_rgba(std::vector<std::uint8_t>& pixels, bool inverted) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::uint8_t* p = pixels.data() + i;
    const auto paper = [&](std::uint8_t ink) { return inverted ? unsigned{ink} : 255u - ink; };
    const unsigned k = paper(p[3]);
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((paper(p[c]) * k + 127) / 255);
    p[3] = 255;
  }
}

std::expected<shell::Image, std::string> decode_jpeg_image(std::span<const std::uint8_t> bytes, const PictureBox& box) {
  // Only one, three or four components have colours a screen can show (grey, RGB or YCbCr, CMYK
  // or YCCK); the decoder's own refusal of others would not say so.
  const JpegColours colours = jpeg_colours(bytes);
  if (colours.components != 0 && colours.components != 1 && colours.components != 3 && colours.components != 4)
    return std::unexpected(unsupported_colours(std::to_string(colours.components) + " colour components"));

  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  struct Closer {
    tjhandle tj;
    ~Closer() { tjDestroy(tj); }
  } closer{tj};
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colourspace) != 0)
    return std::unexpected(std::string(tjGetErrorStr2(tj)));
  if (width <= 0 || height <= 0) return std::unexpected(std::string("image has no pixels"));
  if (auto problem = too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return std::unexpected(*problem);

  // The decoder scales by eighths for free: the smallest of its sizes that still covers the target.
  const PictureSize to = fitted_size(width, height, box);
  PictureSize decoded{width, height};
  int count = 0;
  if (const tjscalingfactor* factors = tjGetScalingFactors(&count)) {
    for (int i = 0; i < count; ++i) {
      const tjscalingfactor f = factors[i];
      if (f.num > f.denom) continue;
      const PictureSize s{TJSCALED(width, f), TJSCALED(height, f)};
      if (s.width >= to.width && s.height >= to.height && s.width * 1ll * s.height < decoded.width * 1ll * decoded.height)
        decoded = s;
    }
  }
  // The decoder turns neither CMYK nor YCCK into RGB; both come out as CMYK, converted below.
  const bool print_colours = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 4);
  // A warning (a truncated scan, a corrupt segment) leaves a partly grey picture: refused as well.
  if (tjDecompress2(tj, data, size, rgba.data(), decoded.width, 0, decoded.height, print_colours ? TJPF_CMYK : TJPF_RGBA,
                    TJFLAG_ACCURATEDCT) != 0) {
    const std::string error = tjGetErrorStr2(tj);
    if (error.find("Unsupported color conversion") != std::string::npos)
      return std::unexpected(unsupported_colours(jpeg_colourspace_name(colourspace)));
    return std::unexpected(error);
  }
  if (print_colours) cmyk_to_rgba(rgba, colours.adobe);
  if (decoded == to) return shell::Image{to.width, to.height, std::move(rgba)};
  return scale_whole(rgba.data(), decoded.width, decoded.height, to);
}

}  // namespace

PictureSize fitted_size(int width, int height, const PictureBox& box) {
  if (width <= 0 || height <= 0) return {};
  double scale = 1.0;
  if (box.width > 0 && box.height > 0) {
    scale = std::max(static_cast<double>(box.width) / width, static_cast<double>(box.height) / height);
  } else if (box.width > 0) {
    scale = static_cast<double>(box.width) / width;
  } else if (box.height > 0) {
    scale = static_cast<double>(box.height) / height;
  }
  if (box.max_side > 0) scale = std::min(scale, static_cast<double>(box.max_side) / std::max(width, height));
  if (scale >= 1.0) return {width, height};
  auto side = [&](int n) {
    int s = std::max(1, static_cast<int>(std::lround(n * scale)));
    if (box.max_side > 0) s = std::min(s, box.max_side);
    return std::min(s, n);
  };
  return {side(width), side(height)};
}

std::expected<shell::Image, std::string> decode_image(std::span<const std::uint8_t> bytes, const PictureBox& box) {
  if (starts_with(bytes, PNG_MAGIC)) return decode_png_image(bytes, box);
  if (starts_with(bytes, JPEG_MAGIC)) return decode_jpeg_image(bytes, box);
  return std::unexpected(std::string("the image format could not be determined (PNG and JPEG are supported)"));
}

}  // namespace halvoro::app
