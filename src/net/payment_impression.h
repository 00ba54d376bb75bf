#pragma once
// The payment-impression report: which payment method the donation card showed, posted to the
// payment gateway on a detached thread of its own. Fire and forget: nothing comes back, nothing is
// logged or retried, and a stalled gateway holds the thread for at most 5 s.

#include <chrono>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/config/constants.h"
#include "src/config/enums.h"

namespace halvoro::net {

inline constexpr std::string_view IMPRESSION_PATH = "/api/payments/impression";
inline constexpr std::string_view IMPRESSION_SOURCE = "board_panel";
inline constexpr std::chrono::milliseconds IMPRESSION_TIMEOUT{5'000};

// The report's body; the wire form keeps this field order.
struct PaymentImpression {
  std::string board_id;
  std::string campaign_id;
  std::string provider;  // "zelle", "cash_app", "venmo", "paypal" or "custom"
  std::string source = std::string(IMPRESSION_SOURCE);
  std::string app_version = std::string(config::APP_VERSION);

  friend bool operator==(const PaymentImpression&, const PaymentImpression&) = default;
};

// The record for the method shown: board and campaign ids trimmed of white space.
PaymentImpression payment_impression(const config::PaymentsConfig& payments, config::PaymentProvider shown);

// One compact JSON object with the five members in field order.
std::string payment_impression_json(const PaymentImpression& impression);

// The gateway base trimmed of white space and of every trailing "/", then IMPRESSION_PATH.
std::string impression_url(std::string_view gateway_base_url);

// Posts the report and drops whatever comes back. Blocking (at most IMPRESSION_TIMEOUT).
void send_payment_impression(std::string url, PaymentImpression impression);

// Starts send_payment_impression on a detached thread and returns at once. A thread the system
// refuses loses the report, as any failed report is lost.
void start_payment_impression(std::string url, PaymentImpression impression);

}  // namespace halvoro::net
