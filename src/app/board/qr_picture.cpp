/*
 * Reads the text of a picture's single QR code through ZBar. The picture is flattened to one grey
 * byte per pixel and scanned with only the QR decoder enabled, and the text is copied out before
 * the ZBar objects that hold the symbols are destroyed. An invalid picture, an empty text or any
 * count of codes other than one gives nothing.
 */
#include "src/app/board/qr_picture.h"

#include <zbar.h>

#include <cstdint>
#include <vector>

namespace halvoro::app {

using namespace zbar;  // in C++ the C interface lives in this namespace

std::optional<std::string> read_qr_picture(const shell::Image& image) {
  if (!image.valid()) return std::nullopt;
  // Luminance over white: a transparent pixel reads as the paper it would be printed on.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = &image.rgba[i * 4];
    const unsigned y = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
    // Opaque black gives 0, black at alpha 128 gives 127, and full transparency gives 255.
    grey[i] = static_cast<std::uint8_t>((y * p[3] + 255u * (255u - p[3])) / 255u);
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // Must come before the next line: disabling everything afterwards would switch QR off again.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* z = zbar_image_create();
  zbar_image_set_format(z, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(z, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  // No clean-up handler is passed: `grey` keeps the memory and must outlive the scan.
  zbar_image_set_data(z, grey.data(), grey.size(), nullptr);
  std::optional<std::string> text;
  int found = 0;
  if (zbar_scan_image(scanner, z) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(z); s != nullptr; s = zbar_symbol_next(s)) {
      if (zbar_symbol_get_type(s) != ZBAR_QRCODE) continue;
      ++found;
      text = std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    }
  }
  zbar_image_destroy(z);
  zbar_image_scanner_destroy(scanner);
  if (found != 1 || !text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace halvoro::app
