// The PNG codec and key translation; neither needs a window.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/shell/image.h"
#include "lib/shell/keys.h"
#include "support/temp_dir.h"

namespace {

using halvoro::testing::TempDir;
using shell::Image;

// Every channel follows the position in its own way, so swapped rows, columns or channels change
// the result. Alpha varies too, which would expose a codec that dropped it. At width 37 the red
// channel reaches 36 * 7 = 252 and still fits in a byte.
Image gradient(int width, int height) {
  Image image = Image::filled(width, height, {0, 0, 0, 0});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.set_pixel(x, y, {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13),
                             static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - x)});
    }
  }
  return image;
}

TEST(Png, EncodesRgbaThatDecodesToTheSamePixels) {
  const Image image = gradient(37, 5);  // odd width: rows are not padded
  auto bytes = shell::encode_png(image);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // A PNG opens with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes before any pixel data.
  ASSERT_GT(bytes->size(), 33u);
  // The signature's first byte is not a letter; the name sits in bytes 1 to 3.
  EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
  // IHDR: bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ((*bytes)[24], 8);
  // Width and height fill bytes 16 to 23, which puts the bit depth at 24 and the colour type at
  // 25.
  EXPECT_EQ((*bytes)[25], 6);

  auto decoded = shell::decode_png(*bytes);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->width, 37);
  EXPECT_EQ(decoded->height, 5);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(Png, RefusesWhatItCannotCodeWithAReason) {
  Image short_pixels = Image::filled(4, 4, {1, 2, 3, 4});
  // Four by four pixels need 64 bytes, so the size and the data no longer agree.
  short_pixels.rgba.resize(10);
  const Image cases[] = {Image{}, short_pixels, Image{3, 0, {}}};
  for (const auto& image : cases) {
    auto bytes = shell::encode_png(image);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_FALSE(bytes.error().empty());
  }

  const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'p', 'n', 'g'};
  auto not_png = shell::decode_png(garbage);
  ASSERT_FALSE(not_png.has_value());
  EXPECT_NE(not_png.error().find("not a readable PNG"), std::string::npos);

  auto big = shell::encode_png(gradient(20, 10));
  ASSERT_TRUE(big.has_value());
  // The second argument limits the number of pixels: 20 * 10 = 200 is refused at 199 and accepted
  // at exactly 200.
  auto refused = shell::decode_png(*big, 199);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("dimensions"), std::string::npos);
  EXPECT_TRUE(shell::decode_png(*big, 200).has_value());

  auto truncated_bytes = *big;
  // The first half still begins like a PNG, so the decoder has to notice the missing rest while
  // reading.
  truncated_bytes.resize(truncated_bytes.size() / 2);
  EXPECT_FALSE(shell::decode_png(truncated_bytes).has_value());
}

TEST(Png, WritesAFileAndReportsAPathThatCannotBeWritten) {
  TempDir dir;
  const auto path = dir.path() / "shot.png";
  const Image image = gradient(8, 8);
  ASSERT_TRUE(shell::write_png(path.string(), image).has_value());
  const std::string text = halvoro::testing::read_file(path);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(shell::decode_png(bytes)->rgba, image.rgba);

  // The parent is a regular file.
  const auto blocked = path / "inside.png";
  auto failed = shell::write_png(blocked.string(), image);
  ASSERT_FALSE(failed.has_value());
  // The message must name the path, so that whoever reads it knows which file failed.
  EXPECT_NE(failed.error().find(blocked.string()), std::string::npos);
}

// A capture's rows come bottom up with the blending's alpha; its image is upright and opaque, and
// keeps the colours as drawn.
TEST(Capture, ImageIsUprightAndOpaqueAndRefusesPixelsThatDoNotFitItsSize) {
  const Image drawn = gradient(5, 3);
  const shell::Capture capture = shell::Capture::of(drawn);
  ASSERT_EQ(capture.bottom_up().size(), drawn.rgba.size());
  EXPECT_EQ(capture.bottom_up()[0], drawn.pixel(0, 2)[0]) << "the first row read is the bottom one";
  const Image shown = capture.image();
  ASSERT_TRUE(shown.valid());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      auto expected = drawn.pixel(x, y);
      // The drawn alpha is 255 - x, from 255 down to 251 here; the capture's image replaces it and
      // keeps the three colours.
      expected[3] = 255;
      EXPECT_EQ(shown.pixel(x, y), expected) << x << "," << y;
    }

  struct Case {
    int width, height;
    std::size_t bytes;
  };
  // Five by three pixels take 60 bytes, so 59 and 61 miss by one on either side. The other two
  // have byte counts that could pass a careless product check, but a width that is zero or
  // negative.
  for (const Case& c : {Case{5, 3, 59}, Case{5, 3, 61}, Case{0, 3, 0}, Case{-1, 3, 12}}) {
    shell::Capture bad{c.width, c.height, std::vector<std::uint8_t>(c.bytes, 9)};
    EXPECT_FALSE(bad.image().valid()) << c.width << "x" << c.height << " with " << c.bytes << " bytes";
  }
}

TEST(Keys, EveryKeyTranslatesToSdlAndBack) {
  // Walks the enum by number, so Key's values from a to slash must stay without gaps, and a key
  // added outside that range is not covered.
  for (int k = static_cast<int>(shell::Key::a); k <= static_cast<int>(shell::Key::slash); ++k) {
    const auto key = static_cast<shell::Key>(k);
    const SDL_Keycode code = shell::detail::sdl_from_key(key);
    EXPECT_NE(code, SDLK_UNKNOWN) << "key " << k;
    // The way back also proves that no two keys share a code.
    EXPECT_EQ(shell::detail::key_from_sdl(code), key) << "key " << k;
  }
  // Translation from SDL is many to one: the keypad's Enter arrives as the ordinary one, and a key
  // with no counterpart becomes unknown.
  EXPECT_EQ(shell::detail::key_from_sdl(SDLK_KP_ENTER), shell::Key::enter);
  EXPECT_EQ(shell::detail::key_from_sdl(SDLK_CAPSLOCK), shell::Key::unknown);
}

}  // namespace
