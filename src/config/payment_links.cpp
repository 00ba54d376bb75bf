/*
 * Works out the text a payment QR code holds and which account is shown at a given time.
 * normalize_payment_link turns an account's URL, or for cash_app a tag, into a checked link;
 * payment_target_link starts from that result and, with the gateway on, encodes it into a link
 * built on gateway_origin. pick_rotating_payment does not look at links, only at the enabled
 * flags, QR presence, the rotation period and the time. Faults travel as texts in std::expected.
 */
#include "src/config/payment_links.h"

#include <cmath>

#include "lib/url/url.h"
#include "src/base/numeric.h"
#include "src/base/unicode.h"
#include "src/config/constants.h"

namespace halvoro::config {

namespace {

constexpr std::string_view INVALID_URL = "payment URL is invalid.";
constexpr std::string_view NOT_PUBLIC = "payment URL must be a public HTTPS URL.";
constexpr std::string_view NOT_HTTPS = "payment URL must begin with https://.";
constexpr std::string_view BAD_CASHTAG = "Cashtag must contain 1-20 letters, numbers, or underscores and include a letter.";
constexpr std::string_view GATEWAY_INVALID = "payment gateway URL is invalid.";
constexpr std::string_view GATEWAY_NOT_ORIGIN = "payment gateway URL must be an HTTPS origin without a path.";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A backslash, a control character or a space would be read differently by the URL parser than
// by whatever opens the QR code (the parser turns "\" into "/" and drops tabs and newlines), so
// such a text is refused before it is parsed.
bool has_ambiguous_url_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Whole code points are needed for 0x80-0x9f: U+0085 is the bytes C2 85, but a plain test for
    // byte 85 would also hit U+00C5 (C3 85).
    const char32_t c = unicode::next_code_point(text, pos);
    if (c == U'\\' || c == U' ' || c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  }
  return false;
}

bool starts_with_https(std::string_view text) {
  return text.size() >= 8 && unicode::eq_ignore_ascii_case(text.substr(0, 8), "https://");
}

bool is_valid_cashtag(std::string_view tag) {
  if (tag.empty() || tag.size() > 20) return false;
  bool letter = false;
  for (char c : tag) {
    if (is_ascii_letter(c)) {
      letter = true;
    } else if (!is_ascii_digit(c) && c != '_') {
      return false;
    }
  }
  return letter;
}

std::string domains_text(PaymentProvider provider) {
  switch (provider) {
    case PaymentProvider::cash_app: return std::string(CASH_APP_DOMAIN);
    case PaymentProvider::venmo: return std::string(VENMO_DOMAIN);
    case PaymentProvider::paypal: return std::string(PAYPAL_DOMAIN) + " or " + std::string(PAYPAL_SHORT_DOMAIN);
    // normalize_payment_link does not get here, since host_is_official accepts every host for
    // these providers.
    default: return {};
  }
}

bool host_is_official(PaymentProvider provider, std::string_view host) {
  switch (provider) {
    case PaymentProvider::cash_app: return host_matches_domain(host, CASH_APP_DOMAIN);
    case PaymentProvider::venmo: return host_matches_domain(host, VENMO_DOMAIN);
    case PaymentProvider::paypal:
      return host_matches_domain(host, PAYPAL_DOMAIN) || host_matches_domain(host, PAYPAL_SHORT_DOMAIN);
    default: return true;
  }
}

std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that c >> 4 stays within 0-15. A ":" (0x3A) becomes %3A, and a multi-byte UTF-8
  // character is encoded byte by byte.
  for (unsigned char c : text) {
    if (is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xf];
    }
  }
  return out;
}

std::unexpected<std::string> error(std::string_view text) { return std::unexpected<std::string>(std::string(text)); }

}  // namespace

bool host_matches_domain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The dot test keeps look-alikes out: for the domain "bc.de", "a.bc.de" has "." at index 7 - 5 -
  // 1 = 1 and matches, while "abc.de" has "a" at index 0 and does not. The size test comes first
  // so that the index cannot underflow.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// payment_target_link puts such ids into the path and the query unencoded, which works because
// none of the allowed characters separates parts of a URL.
bool is_valid_gateway_identifier(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

PaymentLinkResult normalize_payment_link(PaymentProvider provider, const PaymentAccountConfig& account) {
  std::string_view candidate = unicode::trim(account.payment_url);
  // The label stands in only for an empty URL, and only when it starts with "$"; any other label
  // gives no link, not an error.
  if (provider == PaymentProvider::cash_app && candidate.empty()) {
    const std::string_view label = unicode::trim(account.account_label);
    if (label.empty() || !label.starts_with('$')) return std::nullopt;
    candidate = label;
  }
  if (candidate.empty()) return std::nullopt;

  if (starts_with_https(candidate)) {
    if (has_ambiguous_url_character(candidate)) return error(INVALID_URL);
    const auto parsed = url::parse(candidate);
    if (!parsed) return error(INVALID_URL);
    if (parsed->scheme() != "https" || !parsed->host() || parsed->host()->empty() ||
        !parsed->username().empty() || !parsed->password().empty()) {
      return error(NOT_PUBLIC);
    }
    if (!host_is_official(provider, unicode::to_ascii_lower(*parsed->host()))) {
      return error("payment URL must use " + domains_text(provider) + ".");
    }
    // The trimmed text itself is returned, not the parser's form of it, so the checks hold only if
    // both are read alike; that is why ambiguous characters were refused before parsing.
    return std::string(candidate);
  }

  if (provider == PaymentProvider::cash_app) {
    std::string_view tag = candidate;
    // One "$" is dropped here and put back below, so "Ab_1" and "$Ab_1" give the same link;
    // "$$Ab_1" keeps a "$" and fails the tag test.
    if (tag.starts_with('$')) tag.remove_prefix(1);
    if (!is_valid_cashtag(tag)) return error(BAD_CASHTAG);
    return "https://" + std::string(CASH_APP_DOMAIN) + "/$" + std::string(tag);
  }
  return error(NOT_HTTPS);
}

std::expected<std::string, std::string> gateway_origin(std::string_view gateway_base_url) {
  const auto parsed = url::parse(unicode::trim(gateway_base_url));
  if (!parsed) return error(GATEWAY_INVALID);
  // The caller appends its own path and query to the origin, so login data, a query, a fragment or
  // a path other than "/" is refused instead of being silently dropped.
  if (parsed->scheme() != "https" || !parsed->host() || parsed->host()->empty() ||
      !parsed->username().empty() || !parsed->password().empty() || parsed->query() ||
      parsed->fragment() || parsed->path() != "/") {
    return error(GATEWAY_NOT_ORIGIN);
  }
  return parsed->origin();
}

PaymentLinkResult payment_target_link(PaymentProvider provider, const PaymentAccountConfig& account,
                                      const PaymentsConfig& payments) {
  auto link = normalize_payment_link(provider, account);
  // An error or an absent link goes back unchanged, so the gateway settings are checked only when
  // there is something to wrap.
  if (!link || !*link) return link;
  if (!payments.gateway_enabled) return link;

  auto origin = gateway_origin(payments.gateway_base_url);
  if (!origin) return std::unexpected(std::move(origin.error()));
  const std::string_view board = unicode::trim(payments.board_id);
  if (!is_valid_gateway_identifier(board)) {
    return error("board ID must contain 1-64 letters, numbers, hyphens, or underscores.");
  }
  const std::string_view campaign = unicode::trim(payments.campaign_id);
  if (!is_valid_gateway_identifier(campaign)) {
    return error("campaign ID must contain 1-64 letters, numbers, hyphens, or underscores.");
  }

  std::string out = std::move(*origin);
  out += "/d/";
  out += campaign;
  out += '/';
  out += provider_slug(provider);
  out += "?board=";
  out += board;
  out += "&to=";
  // Encoding keeps a "&" or "#" of the provider's link inside the value of "to". The double
  // dereference unwraps the expected and then the optional, both checked above.
  out += percent_encode(**link);
  out += "&v=";
  out += APP_VERSION;
  return out;
}

RotatingPayment pick_rotating_payment(const PaymentsConfig& payments, const std::array<bool, 5>& qr_present,
                                      double time_seconds) {
  std::array<PaymentProvider, 5> candidates{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < PAYMENT_PROVIDERS.size(); ++i) {
    const PaymentProvider provider = PAYMENT_PROVIDERS[i];
    // Candidates are packed without gaps; i indexes both the provider list and qr_present, so the
    // two must share one order.
    if (payments.account(provider).enabled && qr_present[i]) candidates[count++] = provider;
  }
  if (count == 0) return {};

  // A period of 0 counts as 1 second, which avoids a division by zero.
  const std::uint64_t period = payments.rotation_seconds == 0 ? 1 : payments.rotation_seconds;
  // NaN fails the comparison and so becomes 0 too.
  const double time = time_seconds > 0.0 ? time_seconds : 0.0;
  // With a period of 10 and two candidates, time 30 gives slot 3, and 3 % 2 = 1 picks the second
  // one. A plain cast of a quotient beyond the 64-bit range would be undefined, hence the
  // saturating one.
  const auto slot = num::saturating_cast<std::uint64_t>(time / static_cast<double>(period));
  return {candidates[slot % count], slot};
}

}  // namespace halvoro::config
