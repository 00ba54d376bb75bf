/*
 * Builds small pictures, encodes them as PNG and checks the bytes that come out. The results are
 * examined in two independent ways: a walk over the raw chunk headers, and a decode through libpng
 * back to RGBA pixels. The encoder takes either an image or a capture and reports failure as a
 * text, which the tests compare word for word. The tests share no state, so they may run in any
 * order.
 */
#include "src/remote/screenshot_png.h"

#include <gtest/gtest.h>
#include <png.h>

using namespace halvoro::remote;

namespace {

shell::Image filled(int w, int h, std::array<std::uint8_t, 4> c) {
  shell::Image img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), c.begin(), c.end());
  return img;
}

std::array<std::uint8_t, 4> pixel(const shell::Image& img, int x, int y) {
  // Rows are packed with no padding, four bytes a pixel: in a picture 3 wide, pixel (1, 1) starts
  // at (1 * 3 + 1) * 4 = 16.
  const std::size_t at = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.rgba[at], img.rgba[at + 1], img.rgba[at + 2], img.rgba[at + 3]};
}

std::vector<std::string> chunk_names(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> names;
  // The walk starts past the 8-byte PNG signature and reads chunk lengths as big-endian.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) |
                                 (std::uint32_t(png[at + 2]) << 8) | std::uint32_t(png[at + 3]);
    names.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    // The stored length counts the data alone, so the step adds 4 bytes each for length, name and
    // checksum: IHDR at 8 with 13 data bytes leads to 33.
    at += 12 + length;
  }
  return names;
}

shell::Image decode(const std::vector<std::uint8_t>& png) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
  img.format = PNG_FORMAT_RGBA;
  shell::Image out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  // The size macro depends on the format, so the format has to be set first; 3 by 2 in RGBA gives
  // 24 bytes.
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr));
  return out;
}

}  // namespace

TEST(ScreenshotPng, PremultipliedColoursBecomeStraight) {
  struct Case {
    std::array<std::uint8_t, 4> in, out;
  };
  // Each colour is value * 255 / alpha, rounded to nearest: 100 * 255 / 128 = 199.2 gives 199, and
  // 50 gives 99.6, so 100. A pixel with alpha 0 has nothing to divide by and stays as it was.
  const Case cases[] = {
      {{100, 50, 0, 128}, {199, 100, 0, 128}},
      {{10, 10, 10, 0}, {10, 10, 10, 0}},
      {{1, 2, 3, 255}, {1, 2, 3, 255}},
      {{200, 255, 1, 100}, {255, 255, 3, 100}},  // clamped at 255
      {{1, 0, 0, 1}, {255, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> px(c.in.begin(), c.in.end());
    unpremultiply_rgba(px);
    EXPECT_EQ(px, std::vector<std::uint8_t>(c.out.begin(), c.out.end())) << int(c.in[0]) << "," << int(c.in[3]);
  }
}

TEST(ScreenshotPng, OnlyHeaderDataAndEndChunksAndItDecodesBack) {
  auto image = filled(3, 2, {10, 20, 30, 255});
  const std::array<std::uint8_t, 4> premultiplied{100, 50, 0, 128};
  std::copy(premultiplied.begin(), premultiplied.end(), image.rgba.begin() + (1 * 3 + 1) * 4);
  auto png = encode_screenshot_png(image);
  ASSERT_TRUE(png) << png.error();
  // The whole list is compared, so an added text, time or gamma chunk fails here, as does a second
  // IDAT.
  EXPECT_EQ(chunk_names(*png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Offset 24 is the 8-byte signature, 8 bytes of chunk length and name, then 4 each for width and
  // height.
  EXPECT_EQ((*png)[24], 8) << "bit depth";
  EXPECT_EQ((*png)[25], 6) << "colour type RGBA";
  auto back = decode(*png);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(pixel(back, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
  EXPECT_EQ(pixel(back, 1, 1), (std::array<std::uint8_t, 4>{199, 100, 0, 128}));
}

TEST(ScreenshotPng, SizeChecksComeBeforeEncoding) {
  const std::pair<int, int> refused[] = {{0, 10}, {10, 0}, {8193, 1}, {1, 8193}, {-1, 5}};
  for (auto [w, h] : refused) {
    shell::Image image;
    image.width = w;
    image.height = h;
    auto r = encode_screenshot_png(image);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "screenshot dimensions are outside the supported range") << w << "x" << h;
  }
  // 8192 on a side passes the size checks; the pixels then must be there.
  shell::Image tall;
  tall.width = 1;
  tall.height = 8192;
  EXPECT_EQ(encode_screenshot_png(tall).error(), "screenshot pixel data is invalid");
  tall.rgba.assign(4 * 8192, 0);
  EXPECT_TRUE(encode_screenshot_png(tall));
  auto short_data = filled(4, 4, {0, 0, 0, 255});
  short_data.rgba.pop_back();
  EXPECT_EQ(encode_screenshot_png(short_data).error(), "screenshot pixel data is invalid");
}

TEST(ScreenshotPng, TheUploadLimitIsInclusive) {
  const auto image = filled(16, 16, {1, 2, 3, 255});
  // The limit is taken from a real encoding of the same picture, so the boundary is exact whatever
  // size the compressor reaches. The refusal names 8 MB even when the caller passed a smaller
  // limit.
  const std::size_t size = encode_screenshot_png(image)->size();
  EXPECT_TRUE(encode_screenshot_png(image, size));
  EXPECT_EQ(encode_screenshot_png(image, size - 1).error(), "encoded screenshot exceeds the 8 MB upload limit");
}

// The PNG made a row at a time from a capture is byte for byte that of the capture's upright,
// opaque picture, and a capture whose pixels do not fill it is refused with the same text.
TEST(ScreenshotPng, ACapturesPngIsThatOfItsUprightPicture) {
  shell::Image drawn = filled(7, 5, {40, 20, 10, 128});
  // The first row differs from the rest, so a picture written upside down would show at (3, 0).
  for (int x = 0; x < 7; ++x) drawn.set_pixel(x, 0, {250, 100, 0, 255});
  const shell::Capture capture = shell::Capture::of(drawn);
  auto from_rows = encode_screenshot_png(capture);
  auto from_picture = encode_screenshot_png(capture.image());
  ASSERT_TRUE(from_rows) << from_rows.error();
  ASSERT_TRUE(from_picture) << from_picture.error();
  EXPECT_EQ(*from_rows, *from_picture);
  EXPECT_EQ(pixel(decode(*from_rows), 3, 0), (std::array<std::uint8_t, 4>{250, 100, 0, 255})) << "upright";

  const shell::Capture short_of_pixels{7, 5, std::vector<std::uint8_t>(7 * 5 * 4 - 1, 9)};
  auto refused = encode_screenshot_png(short_of_pixels);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), encode_screenshot_png(short_of_pixels.image()).error());
}
