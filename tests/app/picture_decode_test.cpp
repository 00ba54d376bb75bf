#include "src/app/board/picture_decode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/streamed_png.h"

using namespace halvoro;
using app::PictureBox;
using app::PictureSize;
using halvoro::testing::streamed_png;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes jpeg(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 90);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

using Rgba = std::array<std::uint8_t, 4>;

// A JPEG written by libjpeg as print software writes one: `components` samples a pixel from
// `pixel` (CMYK: cyan, magenta, yellow, black as stored), in `space`, with or without the Adobe
// marker that says the inks are stored inverted.
Bytes libjpeg_picture(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE space, bool adobe_marker,
                      const std::function<std::vector<std::uint8_t>(int, int)>& pixel) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = in;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, space);
  jpeg_set_quality(&cinfo, 100, TRUE);
  cinfo.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto p = pixel(x, y);
      std::copy(p.begin(), p.end(), row.begin() + static_cast<std::ptrdiff_t>(x) * components);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

bool near(const Rgba& got, const Rgba& want, int tolerance) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}

std::string rgba_text(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

}  // namespace

TEST(PictureSize, CoversTheBoxWithinTheTextureLimitAndNeverGrows) {
  const struct {
    int width, height;
    PictureBox box;
    PictureSize size;
  } cases[] = {
      {8000, 8000, {1920, 1080, 16384}, {1920, 1920}},  // covers the wider side
      {8000, 2000, {1920, 1080, 16384}, {4320, 1080}},  // a panorama keeps the screen's height
      {1000, 500, {1920, 1080, 16384}, {1000, 500}},    // smaller than the screen: as it is
      {8000, 8000, {1920, 1080, 1024}, {1024, 1024}},   // the GPU's limit
      {8000, 4000, {}, {8000, 4000}},                   // no box
      {3, 9000, {1920, 1080, 0}, {3, 9000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::fitted_size(c.width, c.height, c.box), c.size) << c.width << " x " << c.height;
  }
}

TEST(DecodeImage, DamagedPicturesAreRefusedWithWhatIsWrong) {
  const Bytes png = streamed_png(4, 4, [](int, int) { return Rgba{1, 2, 3, 255}; });
  Bytes junk_after_signature(png.begin(), png.begin() + 8);
  for (int i = 0; i < 60; ++i) junk_after_signature.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  Bytes bad_checksum = png;
  bad_checksum[19] ^= 0x40;  // the width changed under its checksum
  const Bytes truncated_png(png.begin(), png.begin() + png.size() - 20);
  const Bytes whole_jpeg = jpeg(256, 256);
  // Cut inside the scan: the decoder fills the rest with grey and only warns.
  const Bytes truncated_jpeg(whole_jpeg.begin(), whole_jpeg.end() - 100);
  const struct {
    const char* what;
    Bytes bytes;
    std::string error;  // the start of the message
  } cases[] = {
      {"random bytes after a PNG signature", junk_after_signature,
       "PNG header is damaged: the first chunk is not a header chunk"},
      {"a header whose checksum fails", bad_checksum, "PNG header is damaged: its checksum does not match"},
      {"a PNG cut short", truncated_png, "not a readable PNG: "},
      {"a JPEG cut short: the decoder only warns", truncated_jpeg, "Premature end of JPEG file"},
      {"neither", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "the image format could not be determined"},
  };
  for (const auto& c : cases) {
    const auto image = app::decode_image(c.bytes);
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error().substr(0, c.error.size()), c.error) << c.what << ": " << image.error();
  }
  EXPECT_TRUE(app::decode_image(png));
  EXPECT_TRUE(app::decode_image(whole_jpeg));
}

TEST(DecodeImage, LargePicturesAreScaledDownWhileDecoding) {
  // Left half red, right half transparent blue (bench/ measures the memory of an 8000 × 8000 one).
  const Bytes large = streamed_png(2400, 2400, [](int x, int) { return x < 1200 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 0}; });
  const auto image = app::decode_image(large, {640, 360, 16384});
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 640);
  EXPECT_EQ(image->pixel(10, 10), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(630, 630)[3], 0);
  // Where red meets transparent, the average keeps red (transparent pixels lend no colour).
  const Bytes edge = streamed_png(2, 1, [](int x, int) { return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 0}; });
  const auto one = app::decode_image(edge, {1, 1, 1});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->pixel(0, 0), (Rgba{255, 0, 0, 127}));

  // A JPEG is decoded at a reduced scale, then averaged down to the exact size.
  const auto photo = app::decode_image(jpeg(4000, 2000), {1000, 1000, 1024});
  ASSERT_TRUE(photo) << photo.error();
  EXPECT_EQ(photo->width, 1024);
  EXPECT_EQ(photo->height, 512);
  EXPECT_NEAR(photo->pixel(500, 250)[0], 90, 3);
}

// A print shop's logo comes as CMYK, most often Adobe's YCCK, with the inks stored inverted as the
// Adobe marker says; without that marker they are stored as they are. Each comes out in its screen
// colours, also when decoded at a reduced scale.
TEST(DecodeImage, PrintColoursComeOutInTheirScreenColours) {
  // Four 16 x 16 quadrants: cyan ink, half magenta with full yellow, black ink, bare paper.
  const std::vector<std::uint8_t> inks[] = {{255, 0, 0, 0}, {0, 128, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}};
  const Rgba screen[] = {{0, 255, 255, 255}, {255, 127, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
  const struct {
    const char* what;
    J_COLOR_SPACE space;
    bool adobe;
  } files[] = {
      {"YCCK with the Adobe marker", JCS_YCCK, true},
      {"CMYK with the Adobe marker", JCS_CMYK, true},
      {"CMYK without it", JCS_CMYK, false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    const Bytes bytes = libjpeg_picture(32, 32, 4, JCS_CMYK, f.space, f.adobe, [&](int x, int y) {
      std::vector<std::uint8_t> ink = inks[(y / 16) * 2 + x / 16];
      if (f.adobe)
        for (auto& v : ink) v = static_cast<std::uint8_t>(255 - v);
      return ink;
    });
    for (const PictureBox box : {PictureBox{}, PictureBox{8, 8, 0}}) {
      const auto image = app::decode_image(bytes, box);
      ASSERT_TRUE(image) << image.error();
      const int half = image->width / 2;
      ASSERT_EQ(image->height, image->width);
      for (int q = 0; q < 4; ++q) {
        const Rgba got = image->pixel((q % 2) * half + half / 2, (q / 2) * half + half / 2);
        EXPECT_TRUE(near(got, screen[q], 4)) << "quadrant " << q << " at " << image->width << " px: " << rgba_text(got)
                                             << ", not " << rgba_text(screen[q]);
      }
    }
  }
}

TEST(DecodeImage, AJpegInColoursNoScreenShowsIsRefusedByName) {
  const Bytes two = libjpeg_picture(8, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, false, [](int, int) {
    return std::vector<std::uint8_t>{40, 200};
  });
  const auto image = app::decode_image(two);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "unsupported JPEG colour format: 2 colour components");
}
