#pragma once
// Reading QR codes back from screenshots with zbar, as a phone would from the board: the texts of
// every code found, from the image itself or from it scaled down by a box filter.

#include <zbar.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lib/shell/image.h"

namespace halvoro::testing {

using namespace zbar;  // in C++ the C interface lives in this namespace

// The texts of the QR codes zbar finds in `image` (luminance of its pixels).
inline std::set<std::string> read_qr_codes(const shell::Image& image) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = &image.rgba[i * 4];
    grey[i] = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* z = zbar_image_create();
  zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(z, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  zbar_image_set_data(z, grey.data(), grey.size(), nullptr);
  std::set<std::string> found;
  if (zbar_scan_image(scanner, z) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(z); s != nullptr; s = zbar_symbol_next(s))
      found.insert(zbar_symbol_get_data(s));
  }
  zbar_image_destroy(z);
  zbar_image_scanner_destroy(scanner);
  return found;
}

// `image` at 1 / `factor` of its size, each pixel the mean of the block it covers.
inline shell::Image box_downscale(const shell::Image& image, int factor) {
  shell::Image out;
  out.width = image.width / factor;
  out.height = image.height / factor;
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += image.rgba[(static_cast<std::size_t>(y * factor + dy) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x * factor + dx)) * 4 + static_cast<std::size_t>(c)];
        out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)) * 4 +
                 static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(sum / static_cast<unsigned>(factor * factor));
      }
  return out;
}

}  // namespace halvoro::testing
