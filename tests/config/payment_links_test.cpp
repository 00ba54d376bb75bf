/*
 * Checks how a payment account becomes the link that is shown, and which account is shown at a
 * given time. An account's URL or label first goes through normalize_payment_link;
 * payment_target_link then returns that link or, with the gateway enabled, wraps it in a gateway
 * URL built from the origin, board and campaign. The rotation tests are separate: they turn a
 * clock time into a slot number and the slot into one of the enabled accounts that has a texture.
 * Most cases are table rows, so a new rule usually means a new row.
 */
#include "src/config/payment_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace halvoro::config;

namespace {

// Expected outcome: a link, no link (nullopt and no error), or an error text.
struct Outcome {
  std::optional<std::string> link;
  // When this is set it alone decides the check, and link is not looked at.
  std::optional<std::string> error;
};
Outcome link(std::string text) { return {std::move(text), std::nullopt}; }
// Both members empty means success without a link, which is different from a failure.
Outcome no_link() { return {}; }
Outcome error(std::string text) { return {std::nullopt, std::move(text)}; }

// The result has two layers: the outer one holds a value or an error text, the inner optional
// holds a link or nothing. The ASSERTs keep error() and * from being used on the wrong state,
// which would be undefined. They leave only this helper, so later rows still run.
void expect_outcome(const PaymentLinkResult& got, const Outcome& want, const std::string& context) {
  if (want.error) {
    ASSERT_FALSE(got.has_value()) << context << " gave " << got->value_or("<no link>");
    EXPECT_EQ(got.error(), *want.error) << context;
  } else {
    ASSERT_TRUE(got.has_value()) << context << " gave error " << got.error();
    // Compares optional with optional, so an absent link equals only an absent link, not an empty
    // string.
    EXPECT_EQ(*got, want.link) << context;
  }
}

// Sets only the two fields that the link is built from; the others keep their defaults.
PaymentAccountConfig account(std::string url, std::string label = {}) {
  PaymentAccountConfig a;
  a.payment_url = std::move(url);
  a.account_label = std::move(label);
  return a;
}

// Short forms for the tables below; C is cash_app, and custom goes by O.
constexpr PaymentProvider Z = PaymentProvider::zelle;
constexpr PaymentProvider C = PaymentProvider::cash_app;
constexpr PaymentProvider V = PaymentProvider::venmo;
constexpr PaymentProvider P = PaymentProvider::paypal;
constexpr PaymentProvider O = PaymentProvider::custom;

}  // namespace

TEST(PaymentLinks, NormalizePaymentLink) {
  struct Row {
    PaymentProvider provider;
    std::string url;
    std::string label;
    Outcome expected;
  };
  // The limit counts the characters after one leading "$". Nineteen digits and an "x" make 20 with
  // a letter and pass, 21 letters fail, and "$123" fails for want of a letter. "$$Name" fails
  // because the second "$" is part of the tag.
  const std::string bad_tag = "Cashtag must contain 1-20 letters, numbers, or underscores and include a letter.";
  const Row rows[] = {
      // Trimmed, and otherwise exactly as typed (not re-serialised).
      {Z, "  https://bank.example/pay?to=A%20B  ", "", link("https://bank.example/pay?to=A%20B")},
      {O, "HTTPS://Donate.Example/Path", "", link("HTTPS://Donate.Example/Path")},
      {Z, "https://bank.example", "", link("https://bank.example")},
      {Z, "", "212-555-0100", no_link()},
      {O, " \t ", "", no_link()},
      {Z, "https://", "", error("payment URL is invalid.")},
      {Z, "https://exa mple.com/", "", error("payment URL is invalid.")},
      {O, "https://[::1", "", error("payment URL is invalid.")},
      {Z, "https://user@bank.example/", "", error("payment URL must be a public HTTPS URL.")},
      {V, "https://u:p@venmo.com/x", "", error("payment URL must be a public HTTPS URL.")},
      {C, "https://:secret@cash.app/$x", "", error("payment URL must be a public HTTPS URL.")},
      {P, "https://me@paypal.me/x", "", error("payment URL must be a public HTTPS URL.")},
      {Z, "http://bank.example/", "", error("payment URL must begin with https://.")},
      {V, "http://x", "", error("payment URL must begin with https://.")},
      {P, "paypal.me/name", "", error("payment URL must begin with https://.")},
      {O, "ftp://files.example/", "", error("payment URL must begin with https://.")},
      // Official domains, subdomains, and look-alikes.
      {V, "https://venmo.com/u/Name", "", link("https://venmo.com/u/Name")},
      {V, "https://account.VENMO.com/u/Name", "", link("https://account.VENMO.com/u/Name")},
      {V, "https://notvenmo.com/u/Name", "", error("payment URL must use venmo.com.")},
      {V, "https://venmo.com.evil.example/", "", error("payment URL must use venmo.com.")},
      {C, "https://cash.app/$Name", "", link("https://cash.app/$Name")},
      {C, "https://www.cash.app/$Name", "", link("https://www.cash.app/$Name")},
      {C, "https://mycash.app/$Name", "", error("payment URL must use cash.app.")},
      {P, "https://www.paypal.com/donate?x=1", "", link("https://www.paypal.com/donate?x=1")},
      {P, "https://paypal.me/Name", "", link("https://paypal.me/Name")},
      {P, "https://evilpaypal.me/Name", "", error("payment URL must use paypal.com or paypal.me.")},
      // Cash App: the URL or a "$" label as a cashtag.
      {C, "", "$Name_1", link("https://cash.app/$Name_1")},
      {C, "", "  $Name_1 ", link("https://cash.app/$Name_1")},
      {C, "", "Name_1", no_link()},
      {C, "Name_1", "", link("https://cash.app/$Name_1")},
      {C, "$Name_1", "$Other", link("https://cash.app/$Name_1")},
      {C, "$$Name", "", error(bad_tag)},
      {C, "$123", "", error(bad_tag)},
      {C, "$", "", error(bad_tag)},
      {C, "", "$", error(bad_tag)},
      {C, "$" + std::string(21, 'a'), "", error(bad_tag)},
      {C, "$" + std::string(19, '1') + "x", "", link("https://cash.app/$" + std::string(19, '1') + "x")},
      {C, "$Na-me", "", error(bad_tag)},
      {C, "http://cash.app/$Name", "", error(bad_tag)},
      // What the parser would repair silently is refused, so the QR code holds what was checked.
      {Z, "https://bank.example\\@evil.example/", "", error("payment URL is invalid.")},
      {V, "https://evil.example\\.venmo.com/", "", error("payment URL is invalid.")},
      {Z, "https://ba\tnk.example/", "", error("payment URL is invalid.")},
      {Z, "https://bank.example/a\nb", "", error("payment URL is invalid.")},
      {Z, "https://bank.example/\x1f", "", error("payment URL is invalid.")},
      {Z, "https://bank.example/\xC2\x85x", "", error("payment URL is invalid.")},  // U+0085 inside
      {O, "https://donate.example/a b", "", error("payment URL is invalid.")},
  };
  for (const Row& row : rows) {
    expect_outcome(normalize_payment_link(row.provider, account(row.url, row.label)), row.expected,
                   std::string(provider_name(row.provider)) + " '" + row.url + "' '" + row.label + "'");
  }
}

// A match is the domain itself or a name ending in a dot and the domain. Without the dot,
// "xvenmo.com" would pass as Venmo.
TEST(PaymentLinks, HostMatchesDomain) {
  EXPECT_TRUE(host_matches_domain("venmo.com", "venmo.com"));
  EXPECT_TRUE(host_matches_domain("a.b.venmo.com", "venmo.com"));
  EXPECT_FALSE(host_matches_domain("xvenmo.com", "venmo.com"));
  // As long as the domain, nine characters, but not equal to it.
  EXPECT_FALSE(host_matches_domain(".venmo.co", "venmo.com"));
  EXPECT_FALSE(host_matches_domain("venmo.com.", "venmo.com"));
  // The comparison is by exact bytes, so the host must be in lower case before the call; the link
  // test above accepts "account.VENMO.com".
  EXPECT_FALSE(host_matches_domain("VENMO.com", "venmo.com"));
  EXPECT_FALSE(host_matches_domain("", "venmo.com"));
}

// The result is a normalised origin: spaces around it and a single trailing slash go, the host
// becomes lower case, and port 443 is dropped as the https default while 8443 stays.
TEST(PaymentLinks, GatewayOrigin) {
  using R = std::expected<std::string, std::string>;
  // Given for a URL that parses but is not https or carries more than an origin. Even a bare "?"
  // or "#" counts as more.
  const R not_origin = std::unexpected<std::string>("payment gateway URL must be an HTTPS origin without a path.");
  // Given when nothing usable parses, which includes a host without a scheme.
  const R invalid = std::unexpected<std::string>("payment gateway URL is invalid.");
  struct Row {
    std::string base;
    R expected;
  };
  const Row rows[] = {
      {"https://gateway.example", "https://gateway.example"},
      {"https://gateway.example/", "https://gateway.example"},
      {"  https://Gateway.EXAMPLE/  ", "https://gateway.example"},
      {"https://gateway.example:443/", "https://gateway.example"},
      {"https://gateway.example:8443", "https://gateway.example:8443"},
      {"https://gateway.example/api", not_origin},
      {"https://gateway.example/?", not_origin},
      {"https://gateway.example/#", not_origin},
      {"https://gateway.example?x=1", not_origin},
      {"https://user@gateway.example/", not_origin},
      {"https://:pw@gateway.example/", not_origin},
      {"http://gateway.example/", not_origin},
      {"https://", invalid},
      {"gateway.example", invalid},
      {"", invalid},
  };
  for (const Row& row : rows) EXPECT_EQ(gateway_origin(row.base), row.expected) << row.base;
}

TEST(PaymentLinks, TargetLinkThroughTheGateway) {
  PaymentsConfig payments;
  payments.gateway_enabled = true;
  payments.gateway_base_url = "https://gateway.example:8443/";
  // The spaces are trimmed before use: the links below carry board=board-1.
  payments.board_id = " board-1 ";
  payments.campaign_id = "spring_2027";

  expect_outcome(payment_target_link(O, account("https://a b/\xC3\xA9"), payments),
                 error("payment URL is invalid."), "space refused before the gateway");
  // The link is percent-encoded whole, so its own "?", "&" and "=" cannot mix with the gateway's
  // board, to and v parameters. The two UTF-8 bytes of the accented letter become %C3%A9, while
  // "~" and "." stay as they are. The path holds the campaign and then the provider slug.
  expect_outcome(
      payment_target_link(O, account("https://donate.example/\xC3\xA9?a=1&b=~x"), payments),
      link("https://gateway.example:8443/d/spring_2027/custom?board=board-1&to="
           "https%3A%2F%2Fdonate.example%2F%C3%A9%3Fa%3D1%26b%3D~x&v=0.7.2"),
      "custom through the gateway");
  expect_outcome(payment_target_link(C, account("", "$Name"), payments),
                 link("https://gateway.example:8443/d/spring_2027/cash_app?board=board-1&to="
                      "https%3A%2F%2Fcash.app%2F%24Name&v=0.7.2"),
                 "cashtag through the gateway");

  // Without a link the gateway is not consulted; a malformed link reports its own error first.
  PaymentsConfig broken = payments;
  // Origin and board are both wrong here, so the checks below show the order: the link, then the
  // origin, then the board, then the campaign.
  broken.gateway_base_url = "http://gateway.example";
  // The space is inside the text, where trimming does not help.
  broken.board_id = "main board";
  expect_outcome(payment_target_link(Z, account(""), broken), no_link(), "no link");
  expect_outcome(payment_target_link(V, account("http://x"), broken),
                 error("payment URL must begin with https://."), "own error first");
  expect_outcome(payment_target_link(Z, account("https://bank.example"), broken),
                 error("payment gateway URL must be an HTTPS origin without a path."), "gateway error");
  // With the origin mended, the board error comes through.
  broken.gateway_base_url = "https://gateway.example";
  expect_outcome(payment_target_link(Z, account("https://bank.example"), broken),
                 error("board ID must contain 1-64 letters, numbers, hyphens, or underscores."), "board id");
  // Sixty-four characters are still allowed, so the board passes and the 65 of the campaign are
  // what is reported.
  broken.board_id = std::string(64, 'b');
  broken.campaign_id = std::string(65, 'c');
  expect_outcome(payment_target_link(Z, account("https://bank.example"), broken),
                 error("campaign ID must contain 1-64 letters, numbers, hyphens, or underscores."), "campaign id");

  payments.gateway_enabled = false;
  // Without the gateway the normalised link comes back unwrapped, still trimmed.
  expect_outcome(payment_target_link(V, account(" https://venmo.com/u/X "), payments), link("https://venmo.com/u/X"),
                 "gateway off");
}

TEST(PaymentLinks, GatewayIdentifierRule) {
  EXPECT_TRUE(is_valid_gateway_identifier("a"));
  EXPECT_TRUE(is_valid_gateway_identifier("Main_board-2"));
  EXPECT_TRUE(is_valid_gateway_identifier(std::string(64, 'x')));
  EXPECT_FALSE(is_valid_gateway_identifier(""));
  EXPECT_FALSE(is_valid_gateway_identifier(std::string(65, 'x')));
  EXPECT_FALSE(is_valid_gateway_identifier("main board"));
  // Letters means ASCII letters; the two bytes of an accented letter are refused.
  EXPECT_FALSE(is_valid_gateway_identifier("b\xC3\xA9"));
  EXPECT_FALSE(is_valid_gateway_identifier("a/b"));
}

// The slot is the time divided by rotation_seconds, rounded down, and the account is the candidate
// at slot modulo the number of candidates. Here the candidates are Zelle and Venmo: at 20.0 the
// slot is 2, 2 % 2 is 0, so Zelle is shown again.
TEST(PaymentRotation, PicksEnabledAccountsWithTexturesByClock) {
  PaymentsConfig payments;
  payments.rotation_seconds = 10;
  payments.zelle.enabled = true;
  payments.cash_app.enabled = false;
  payments.venmo.enabled = true;
  payments.paypal.enabled = true;  // enabled but without a texture: skipped
  // Indexed in provider order. Cash App has a texture but is not enabled, so neither condition is
  // enough alone.
  const std::array<bool, 5> present = {true, true, true, false, false};

  // A double cannot hold 2^64 - 1, so the conversion rounds up to 2^64.
  const double huge_slot = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  struct Row {
    double time;
    RotatingPayment expected;
  };
  // Negative times and NaN fall to slot 0. Large and infinite times need a limit before the
  // conversion, because turning a double beyond the range of uint64_t into one is undefined.
  const Row rows[] = {
      {0.0, {PaymentProvider::zelle, 0}},
      {9.99, {PaymentProvider::zelle, 0}},
      {10.0, {PaymentProvider::venmo, 1}},
      {19.99, {PaymentProvider::venmo, 1}},
      {20.0, {PaymentProvider::zelle, 2}},
      {-5.0, {PaymentProvider::zelle, 0}},
      {-std::numeric_limits<double>::infinity(), {PaymentProvider::zelle, 0}},
      {std::nan(""), {PaymentProvider::zelle, 0}},
      // Beyond the largest slot the slot saturates; max is odd, so the second candidate.
      {1e300, {PaymentProvider::venmo, std::numeric_limits<std::uint64_t>::max()}},
      {std::numeric_limits<double>::infinity(), {PaymentProvider::venmo, std::numeric_limits<std::uint64_t>::max()}},
      // 2^64 * 5 / 10: an exact, even slot of 2^63.
      {huge_slot * 5.0, {PaymentProvider::zelle, std::uint64_t{1} << 63}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(pick_rotating_payment(payments, present, row.time), row.expected) << row.time;
    // Engaged at the same places as present, so both functions must pick the same account and
    // slot; the numbers held do not matter.
    const std::array<std::optional<int>, 5> textures = {1, 2, 3, std::nullopt, std::nullopt};
    EXPECT_EQ(pick_rotating_payment_texture(payments, textures, row.time), row.expected) << row.time;
  }

  payments.rotation_seconds = 0;  // behaves as one second
  // Slot 3 of two candidates: 3 % 2 is 1, so Venmo. A length of zero must not reach the division.
  EXPECT_EQ(pick_rotating_payment(payments, present, 3.5), (RotatingPayment{PaymentProvider::venmo, 3}));
  payments.rotation_seconds = 300;
  EXPECT_EQ(pick_rotating_payment(payments, present, 299.0), (RotatingPayment{PaymentProvider::zelle, 0}));

  // Every candidate in provider order.
  PaymentsConfig all;
  for (PaymentProvider p : PAYMENT_PROVIDERS) all.account(p).enabled = true;
  all.rotation_seconds = 1;
  const std::array<bool, 5> every = {true, true, true, true, true};
  // Ten steps are two full rounds, so the wrap from the last provider to the first is covered.
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(pick_rotating_payment(all, every, static_cast<double>(i)).provider, PAYMENT_PROVIDERS[i % 5]);
  }
}

TEST(PaymentRotation, NoCandidateGivesNone) {
  PaymentsConfig payments;  // Zelle and Cash App enabled by default
  const RotatingPayment none{PaymentProvider::none, 0};
  // The two accounts on by default have no texture, and those with textures are off. The slot is
  // reported as 0, whatever the time.
  EXPECT_EQ(pick_rotating_payment(payments, {false, false, true, true, true}, 42.0), none);
  for (PaymentProvider p : PAYMENT_PROVIDERS) payments.account(p).enabled = false;
  EXPECT_EQ(pick_rotating_payment(payments, {true, true, true, true, true}, 42.0), none);
  // Raw pointers work as textures too, besides std::optional; the empty braces make them all null.
  const std::array<const int*, 5> textures{};
  EXPECT_EQ(pick_rotating_payment_texture(payments, textures, 42.0), none);
}
