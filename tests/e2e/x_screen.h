#pragma once
// Screenshots of the whole X screen the tests run on, taken from outside the program under test.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "lib/shell/image.h"

namespace halvoro::e2e {

// The root window of $DISPLAY as an opaque RGBA image; the error says why it could not be taken.
std::expected<shell::Image, std::string> capture_screen();

using Rgb = std::array<std::uint8_t, 3>;

// Every pixel of the square of side `2 * radius + 1` around (x, y) lies within `tolerance` of
// `colour` in each channel.
bool patch_has_colour(const shell::Image& image, int x, int y, int radius, Rgb colour, int tolerance);

// The share (0 to 1) of the image's pixels within `tolerance` of `colour` in each channel.
double colour_share(const shell::Image& image, Rgb colour, int tolerance);

}  // namespace halvoro::e2e
