#pragma once
// Reading the link out of an owner's QR picture, so that the board can draw the code itself on
// whole screen pixels rather than scale a photo or screenshot of it unevenly.

#include <optional>
#include <string>

#include "lib/shell/image.h"

namespace halvoro::app {

// The text of the one QR code in `image`; none when it holds no readable code or more than one.
// Slow on a large picture: called off the main thread, where the picture is decoded.
std::optional<std::string> read_qr_picture(const shell::Image& image);

}  // namespace halvoro::app
