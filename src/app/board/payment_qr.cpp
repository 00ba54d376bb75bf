/*
 * Finds the picture for a payment method by trying its sources in a fixed order, and draws QR
 * codes on a whole-pixel grid. A loaded picture is read for a code and, when it holds one, redrawn
 * by the same encoder that draws links, so both end up in the same layout. Another path follows
 * the same order using only copies already on disk. Failures to make a link or a code are logged,
 * and the caller gets either an image or nothing.
 */
#include "src/app/board/payment_qr.h"

#include <qrencode.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "src/app/board/picture_source.h"
#include "src/app/board/qr_picture.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/config/payment_links.h"

namespace halvoro::app {
namespace {

std::string encoder_error_text(int error) {
  switch (error) {
    case ERANGE: return "data too long";
    case EINVAL: return "invalid input";
    case ENOMEM: return "out of memory";
    default: return std::strerror(error);
  }
}

}  // namespace

std::expected<shell::Image, std::string> qr_code_image(std::string_view text) {
  // The encoder takes a null-terminated string, which a string_view does not promise.
  const std::string owned(text);
  // Cleared so that an error left by an earlier call is not reported as the encoder's; if it is
  // still 0 after a failure, EINVAL stands in.
  errno = 0;
  // Version 0 lets the encoder pick the smallest symbol; the string splitter picks the segment modes.
  QRcode* code = QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return std::unexpected(encoder_error_text(errno != 0 ? errno : EINVAL));
  const int n = code->width;
  // The smallest symbol has 21 modules a side: (21 + 2 * 4) * 8 = 232 pixels.
  const int side = (n + 2 * QR_QUIET_MODULES) * QR_MODULE_PIXELS;
  shell::Image image = shell::Image::filled(side, side, {255, 255, 255, 255});
  const int border = QR_QUIET_MODULES * QR_MODULE_PIXELS;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Only the lowest bit of a module's byte is its colour; libqrencode uses the others to mark
      // the module's role.
      if ((code->data[y * n + x] & 1) == 0) continue;
      for (int dy = 0; dy < QR_MODULE_PIXELS; ++dy)
        for (int dx = 0; dx < QR_MODULE_PIXELS; ++dx)
          image.set_pixel(border + x * QR_MODULE_PIXELS + dx, border + y * QR_MODULE_PIXELS + dy, {0, 0, 0, 255});
    }
  // The symbol is ours to free, and only after the last read of its data.
  QRcode_free(code);
  return image;
}

int generated_qr_modules(const shell::Image& image) {
  constexpr int k = QR_MODULE_PIXELS;
  if (!image.valid() || image.width != image.height || image.width % k != 0) return 0;
  const int cells = image.width / k;
  const int n = cells - 2 * QR_QUIET_MODULES;
  // QR sides run from 21 to 177 in steps of 4. A 232-pixel image has 29 cells, less 8 for the
  // border leaves 21, which passes; 22 would not.
  if (n < 21 || n > 177 || (n - 21) % 4 != 0) return 0;
  const std::array<std::uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      // The block's top-left pixel sets its colour, and the loops below require the other pixels
      // to match it exactly.
      const auto colour = image.pixel(cx * k, cy * k);
      const bool quiet = cx < QR_QUIET_MODULES || cy < QR_QUIET_MODULES || cx >= cells - QR_QUIET_MODULES ||
                         cy >= cells - QR_QUIET_MODULES;
      // White is allowed everywhere, black only inside the border. Alpha is compared too, so a
      // translucent black fails.
      if (colour != white && (quiet || colour != black)) return 0;
      for (int y = cy * k; y < cy * k + k; ++y)
        for (int x = cx * k; x < cx * k + k; ++x)
          if (image.pixel(x, y) != colour) return 0;
    }
  return n;
}

namespace {

// An owner's QR picture, scaled to fit, would have uneven modules: the board draws its own code of
// the same link instead, on whole pixels. A picture that is not a readable code is kept.
std::optional<shell::Image> as_board_code(std::string_view name, std::optional<shell::Image> picture) {
  if (!picture) return picture;
  const auto text = read_qr_picture(*picture);
  if (!text) return picture;
  auto code = qr_code_image(*text);
  // This can fail for a code that was readable: a lower correction level holds more text than
  // level M does. The owner's picture is then used as it is.
  if (!code) {
    log::warn(log::target::APP, "failed generating " + std::string(name) + " QR code: " + code.error());
    return picture;
  }
  return std::move(*code);
}

}  // namespace

std::optional<shell::Image> payment_qr_image(std::string_view name, config::PaymentProvider provider,
                                             const config::PaymentAccountConfig& account,
                                             const config::PaymentsConfig& payments, const std::string& config_path,
                                             const PictureBox& box, const std::optional<std::filesystem::path>& cache_dir) {
  const bool has_upload = unicode::is_present(account.qr_image_data);
  if (has_upload) {
    // An upload that gives no picture does not end the search; the link is tried next.
    if (auto image = load_board_picture(name, account.qr_image_data, config_path, box, cache_dir))
      return as_board_code(name, std::move(image));
  }
  // There are three outcomes: an error is logged and falls through to the picture path, an empty
  // link falls through silently, and a link decides the result.
  const auto link = config::payment_target_link(provider, account, payments);
  if (!link) {
    log::warn(log::target::APP, "failed normalizing " + std::string(name) + " payment link: " + link.error());
  } else if (*link) {
    auto image = qr_code_image(**link);
    if (!image) {
      log::warn(log::target::APP, "failed generating " + std::string(name) + " QR code: " + image.error());
      // Once there is a link, a failure to encode it ends the search without trying the picture
      // path.
      return std::nullopt;
    }
    return std::move(*image);
  }
  // No usable link: the picture path or address. An upload that failed above is not tried again.
  return as_board_code(name, load_board_picture(name, std::optional<std::string>(account.qr_image), config_path, box, cache_dir));
}

std::optional<shell::Image> payment_kept_image(std::string_view name, config::PaymentProvider provider,
                                               const config::PaymentAccountConfig& account,
                                               const config::PaymentsConfig& payments, const PictureBox& box,
                                               const std::optional<std::filesystem::path>& cache_dir) {
  // The same order as payment_qr_image: the upload, then the link (made without a download), then
  // the picture path or address.
  if (unicode::is_present(account.qr_image_data)) {
    // With no kept copy of the upload, the search goes on as it does after a failed load.
    if (auto kept = kept_board_picture(account.qr_image_data, box, cache_dir)) return as_board_code(name, std::move(kept));
  }
  const auto link = config::payment_target_link(provider, account, payments);
  // A link's code is drawn without any download, so there is no kept copy to stand in for it. A
  // link error goes on to the picture address, with no warning logged on this path.
  if (link && *link) return std::nullopt;
  return as_board_code(name, kept_board_picture(std::optional<std::string>(account.qr_image), box, cache_dir));
}

bool payment_has_source(config::PaymentProvider provider, const config::PaymentAccountConfig& account,
                        const config::PaymentsConfig& payments) {
  // Tests only that a source is named, not that it loads, so a true result can still end in no
  // picture.
  if (unicode::is_present(account.qr_image_data) || !unicode::trim(account.qr_image).empty()) return true;
  const auto link = config::payment_target_link(provider, account, payments);
  // A link that fails the rules and a link that is absent both count as no source.
  return link && *link;
}

shell::TextureHandle payment_qr_texture(shell::Context& ctx, std::string_view name, config::PaymentProvider provider,
                                        const config::PaymentAccountConfig& account,
                                        const config::PaymentsConfig& payments, const std::string& config_path) {
  // The box and cache directory are left at their defaults, an empty box and no directory.
  auto image = payment_qr_image(name, provider, account, payments, config_path);
  if (!image) return {};
  // Nearest-neighbour filtering keeps the module edges hard, where blending would blur them when
  // scaled.
  return ctx.load_texture(std::string(name), *image, shell::TextureFilter::nearest);
}

}  // namespace halvoro::app
