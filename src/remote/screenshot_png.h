#pragma once
// The PNG file a screenshot is uploaded as: straight-alpha RGBA8, fast compression, adaptive row
// filters, and only the IHDR, IDAT and IEND chunks (no colour profile, no metadata).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "lib/shell/image.h"

namespace halvoro::remote {

inline constexpr int MAX_SCREENSHOT_SIDE = 8192;
inline constexpr std::size_t MAX_SCREENSHOT_BYTES = 8u * 1024u * 1024u;

// The toolkit's screenshot has premultiplied alpha; PNG wants it straight. A pixel with alpha 0 or
// 255 keeps its bytes; otherwise each colour c becomes min(255, trunc(c * (255 / a) + 0.5)).
void unpremultiply_rgba(std::vector<std::uint8_t>& rgba);

// The PNG bytes, or the text of the first check that fails. `max_bytes` is the upload limit.
std::expected<std::vector<std::uint8_t>, std::string> encode_screenshot_png(const shell::Image& image,
                                                                            std::size_t max_bytes = MAX_SCREENSHOT_BYTES);
// The same PNG of the capture's upright, opaque picture, made a row at a time from the capture's
// pixels (which the first call reads from the GPU, on the calling thread).
std::expected<std::vector<std::uint8_t>, std::string> encode_screenshot_png(const shell::Capture& capture,
                                                                            std::size_t max_bytes = MAX_SCREENSHOT_BYTES);

}  // namespace halvoro::remote
