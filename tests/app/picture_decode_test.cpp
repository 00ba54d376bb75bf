#include "src/app/picture_decode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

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
