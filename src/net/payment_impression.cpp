/*
 * Turns the payment settings and the method shown into a record, and posts that record as JSON.
 * The caller builds record and address first, then hands both to start_payment_impression, whose
 * thread runs send_payment_impression to serialize and send them. The functions share no mutable
 * state.
 */
#include "src/net/payment_impression.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "src/base/unicode.h"
#include "src/config/json_text.h"
#include "src/net/http.h"

namespace halvoro::net {
namespace {

// 65536 bytes; a longer reply fails as TooLarge, and that result is dropped too.
constexpr std::size_t IMPRESSION_REPLY_CAP = 64 * 1024;

void append_member(std::string& out, std::string_view name, const std::string& value) {
  // A size of 1 is the opening brace alone, so the first member gets no comma.
  if (out.size() > 1) out += ',';
  config::append_json_text(out, nlohmann::json(std::string(name)));
  out += ':';
  config::append_json_text(out, nlohmann::json(value));
}

}  // namespace

PaymentImpression payment_impression(const config::PaymentsConfig& payments, config::PaymentProvider shown) {
  PaymentImpression p;
  p.board_id = std::string(unicode::trim(payments.board_id));
  p.campaign_id = std::string(unicode::trim(payments.campaign_id));
  p.provider = std::string(config::provider_slug(shown));
  return p;
}

std::string payment_impression_json(const PaymentImpression& impression) {
  // Written by hand because a nlohmann::json object sorts its keys, which would put app_version
  // first.
  std::string out = "{";
  append_member(out, "board_id", impression.board_id);
  append_member(out, "campaign_id", impression.campaign_id);
  append_member(out, "provider", impression.provider);
  append_member(out, "source", impression.source);
  append_member(out, "app_version", impression.app_version);
  out += '}';
  return out;
}

std::string impression_url(std::string_view gateway_base_url) {
  std::string_view base = unicode::trim(gateway_base_url);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // A base ending in "/pay//" gives "/pay/api/payments/impression".
  return std::string(base) + std::string(IMPRESSION_PATH);
}

void send_payment_impression(std::string url, PaymentImpression impression) {
  // An exception leaving a thread's function would end the whole process.
  try {
    Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = payment_impression_json(impression);
    request.timeout = IMPRESSION_TIMEOUT;
    request.max_body = IMPRESSION_REPLY_CAP;  // never read; only bounded
    (void)Client().send(request);
  } catch (...) {
    // Nothing of a report may reach the board, not even an exception.
  }
}

void start_payment_impression(std::string url, PaymentImpression impression) {
  try {
    // Both strings move into the thread's own storage, so it can outlive the caller.
    std::thread(send_payment_impression, std::move(url), std::move(impression)).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace halvoro::net
