/*
 * Builds the starting values of payment accounts and maps a provider to its account within the
 * payments configuration. The two lookups share one switch, so they cannot disagree.
 */
#include "src/config/app_config.h"

#include <utility>

namespace halvoro::config {

PaymentAccountConfig default_zelle_account() {
  return {.enabled = true,
          .account_label = std::string(DEFAULT_ZELLE_ACCOUNT_LABEL),
          .payment_url = {},
          .qr_image = std::string(DEFAULT_ZELLE_QR_IMAGE),
          .qr_image_data = std::nullopt};
}

PaymentAccountConfig default_cash_app_account() {
  return {.enabled = true,
          .account_label = {},
          .payment_url = {},
          .qr_image = std::string(DEFAULT_CASH_APP_QR_IMAGE),
          .qr_image_data = std::nullopt};
}

PaymentAccountConfig default_disabled_account() {
  // Only the enabled flag is set here; the other fields keep the defaults of their type.
  PaymentAccountConfig account;
  account.enabled = false;
  return account;
}

const PaymentAccountConfig& PaymentsConfig::account(PaymentProvider provider) const {
  switch (provider) {
    case PaymentProvider::zelle: return zelle;
    case PaymentProvider::cash_app: return cash_app;
    case PaymentProvider::venmo: return venmo;
    case PaymentProvider::paypal: return paypal;
    case PaymentProvider::custom:
    // No provider shares the custom account, so the lookup always has an account to refer to.
    case PaymentProvider::none: break;
  }
  return custom;
}

PaymentAccountConfig& PaymentsConfig::account(PaymentProvider provider) {
  // Casting const away is valid because this overload is only called on a non-const object.
  return const_cast<PaymentAccountConfig&>(std::as_const(*this).account(provider));
}

}  // namespace halvoro::config
