#pragma once
// What each payment account's QR code encodes: the provider's own link, or a donation link
// through the owner's campaign gateway that wraps it; and the rotation that picks which account
// the donation card shows at a given moment. All pure functions of their arguments.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/config/enums.h"

namespace halvoro::config {

// A link (the value holds text), no link (the value is nullopt: nothing to encode), or an error
// text for the owner, which callers put after the provider's label.
using PaymentLinkResult = std::expected<std::optional<std::string>, std::string>;

// The text an account's QR code opens without a gateway. Providers 0-4 only.
PaymentLinkResult normalize_payment_link(PaymentProvider provider, const PaymentAccountConfig& account);

// `host` equals `domain` or ends with "." + `domain`; byte-exact (lower-case the host first).
bool host_matches_domain(std::string_view host, std::string_view domain);

// The ASCII origin ("https://host[:port]", no trailing "/") of a gateway base URL that is a bare
// HTTPS origin, or the error text.
std::expected<std::string, std::string> gateway_origin(std::string_view gateway_base_url);

// The text the QR code encodes: the provider's link, wrapped in the gateway's donation link when
// the gateway is enabled. Providers 0-4 only.
PaymentLinkResult payment_target_link(PaymentProvider provider, const PaymentAccountConfig& account,
                                      const PaymentsConfig& payments);

// The rule of gateway board and campaign ids: 1-64 characters, each an ASCII letter, an ASCII
// digit, "-" or "_". The text is tested as given; callers trim it first.
bool is_valid_gateway_identifier(std::string_view text);

// The provider shown and the slot number, which changes whenever the shown card may change.
struct RotatingPayment {
  PaymentProvider provider = PaymentProvider::none;
  std::uint64_t slot = 0;

  friend bool operator==(const RotatingPayment&, const RotatingPayment&) = default;
};

// Rotation over the enabled accounts whose QR texture is present (`qr_present`, in provider
// order), at `time_seconds` of the GUI's clock.
RotatingPayment pick_rotating_payment(const PaymentsConfig& payments, const std::array<bool, 5>& qr_present,
                                      double time_seconds);

// The same rotation for the donation card, given its five QR textures in provider order; any
// texture handle that tests as true when present (std::optional, a pointer) will do.
template <typename Texture>
RotatingPayment pick_rotating_payment_texture(const PaymentsConfig& payments,
                                              const std::array<Texture, 5>& textures, double time_seconds) {
  std::array<bool, 5> present{};
  for (std::size_t i = 0; i < present.size(); ++i) present[i] = static_cast<bool>(textures[i]);
  return pick_rotating_payment(payments, present, time_seconds);
}

}  // namespace halvoro::config
