/*
 * Turns configuration enum values into text for error messages, diagnostics and payment data.
 * Debug names come from switches, while the provider functions read one shared table through
 * `texts`. A value outside its enum yields an empty debug name, or the table's last row for a
 * provider.
 */
#include "src/config/enums.h"

namespace halvoro::config {

std::string expected_names_text(std::span<const std::string_view> names) {
  std::string out;
  // Only exactly two names get the "or" wording; a single name takes the list form, and an empty
  // span gives just "one of ".
  if (names.size() == 2) {
    out += '`';
    out += names[0];
    out += "` or `";
    out += names[1];
    out += '`';
    return out;
  }
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string_view debug_name(DisplayLanguage value) {
  switch (value) {
    case DisplayLanguage::hebrew: return "Hebrew";
    case DisplayLanguage::english: return "English";
  }
  return {};
}

std::string_view debug_name(WebEmbedPreset value) {
  switch (value) {
    case WebEmbedPreset::live_770: return "Live770";
    case WebEmbedPreset::kotel: return "Kotel";
    case WebEmbedPreset::custom: return "Custom";
  }
  return {};
}

std::string_view debug_name(WebEmbedKind value) {
  switch (value) {
    case WebEmbedKind::iframe: return "IFrame";
    case WebEmbedKind::streamvu_direct_hls: return "StreamVuDirectHls";
  }
  return {};
}

namespace {

struct ProviderText {
  std::string_view name;
  std::string_view slug;
  std::string_view label;
};

// Indexed by the provider's numeric value, so rows must follow the enum's order, with `none` last
// because `texts` falls back to the final row.
constexpr std::array<ProviderText, 6> PROVIDER_TEXTS = {{
    {"zelle", "zelle", "Zelle"},
    {"cash_app", "cash_app", "Cash App"},
    {"venmo", "venmo", "Venmo"},
    {"paypal", "paypal", "PayPal"},
    {"custom", "custom", "Other payment link"},
    {"none", "", ""},
}};

const ProviderText& texts(PaymentProvider provider) {
  auto i = static_cast<std::size_t>(provider);
  // For example, venmo (2) selects row 2, while a stray value of 9 is clamped to row 5.
  return PROVIDER_TEXTS[i < PROVIDER_TEXTS.size() ? i : PROVIDER_TEXTS.size() - 1];
}

}  // namespace

std::string_view provider_name(PaymentProvider provider) { return texts(provider).name; }

std::string_view provider_account_key(PaymentProvider provider) {
  // The table names `none` as "none", which must not pass for an account key, hence the separate
  // test.
  return provider == PaymentProvider::none ? std::string_view{} : texts(provider).name;
}

std::string_view provider_slug(PaymentProvider provider) { return texts(provider).slug; }

std::string_view provider_label(PaymentProvider provider) { return texts(provider).label; }

}  // namespace halvoro::config
