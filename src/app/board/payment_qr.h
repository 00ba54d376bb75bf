#pragma once
// The QR image of one payment method on the donation card: the owner's uploaded picture, else a QR
// code of the method's link (or the gateway's donation link), else a picture path or address.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/shell/shell.h"
#include "src/app/board/picture_decode.h"
#include "src/config/app_config.h"
#include "src/config/enums.h"

namespace halvoro::app {

inline constexpr int QR_MODULE_PIXELS = 8;
inline constexpr int QR_QUIET_MODULES = 4;

// `text` as a QR code at error-correction level M in the smallest symbol that holds it: 8 pixels a
// module, a 4-module white border, black on white, opaque. The error is the encoder's text ("data
// too long" past version 40).
std::expected<shell::Image, std::string> qr_code_image(std::string_view text);

// The modules a side of `image` when it is laid out as `qr_code_image` draws a code (square, a
// 4-module white border, every 8 × 8 block one colour, black or white), so that it can be drawn
// on whole screen pixels; 0 for any other picture.
int generated_qr_modules(const shell::Image& image);

// The picture of one payment method (not uploaded): the upload, else the link's code, else the
// picture path or address; none after the warnings of a failure. A picture that holds one
// readable QR code is drawn as the board's own code of its text, at level M.
std::optional<shell::Image> payment_qr_image(std::string_view name, config::PaymentProvider provider,
                                             const config::PaymentAccountConfig& account,
                                             const config::PaymentsConfig& payments, const std::string& config_path,
                                             const PictureBox& box = {},
                                             const std::optional<std::filesystem::path>& cache_dir = std::nullopt);
// What `payment_qr_image` gives from the disk alone while the picture address it would download is
// fetched again: the copy kept from that address's last good download (as the board's own code
// when it holds one); none when the method would download nothing or nothing is kept.
std::optional<shell::Image> payment_kept_image(std::string_view name, config::PaymentProvider provider,
                                               const config::PaymentAccountConfig& account,
                                               const config::PaymentsConfig& payments, const PictureBox& box,
                                               const std::optional<std::filesystem::path>& cache_dir);
// Whether the method names anything to draw: an upload, a link the rules accept, or a picture.
bool payment_has_source(config::PaymentProvider provider, const config::PaymentAccountConfig& account,
                        const config::PaymentsConfig& payments);
// The same as a texture registered under `name`, nearest-neighbour filtered.
shell::TextureHandle payment_qr_texture(shell::Context& ctx, std::string_view name, config::PaymentProvider provider,
                                        const config::PaymentAccountConfig& account,
                                        const config::PaymentsConfig& payments, const std::string& config_path);

}  // namespace halvoro::app
