// The Donations page's second card: the five payment methods in display order, each with its
// switch, board label, payment link, a preview of what its QR code will open, and the QR picture
// that may stand in for the link (typed, picked from the packaged pictures, or imported).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/settings/editor/pictures.h"
#include "src/app/settings/kit/dark_text.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/picture_picker.h"
#include "src/base/unicode.h"
#include "src/config/constants.h"
#include "src/config/payment_links.h"

namespace halvoro::app::settings {

namespace {

using config::PaymentProvider;

// The preview line is green when a picture or link will be shown, red when the link is rejected
// with an error, and amber when Zelle has nothing to show yet.
constexpr kit::Rgb PREVIEW_GREEN{134, 214, 150};
constexpr kit::Rgb PREVIEW_RED{212, 88, 76};
constexpr kit::Rgb PREVIEW_AMBER{210, 163, 58};

// These three strings are built during start-up, and METHODS keeps views into the two PayPal ones.
// They must stay above METHODS: globals of one source file are initialized in the order they are
// defined, so a table placed first would view strings that do not exist yet.
const std::string CASH_APP_LINK_PLACEHOLDER = "$YourCashtag or https://" + std::string(config::CASH_APP_DOMAIN) + "/$YourCashtag";
const std::string PAYPAL_LABEL_PLACEHOLDER = std::string(config::PAYPAL_SHORT_DOMAIN) + " name or recipient name";
const std::string PAYPAL_HINT = "Example: https://" + std::string(config::PAYPAL_SHORT_DOMAIN) + "/YourName";

// The fixed texts of one method. `provider` selects the draft account and the link rules, so the
// order of the rows can change freely; `name` also forms the row's widget scope and therefore has
// to be unique.
struct MethodRow {
  std::string_view name;
  PaymentProvider provider;
  std::string_view label_placeholder;
  std::string_view link_hint;
  std::string_view import_name;
};

// The card's order, which is not the providers' index order.
const std::array<MethodRow, 5> METHODS{{
    {"Cash App", PaymentProvider::cash_app, "$Cashtag or recipient name",
     "Enter $Cashtag, Cashtag, or paste a Cash App payment link", "Cash App"},
    {"Venmo", PaymentProvider::venmo, "@username or recipient name",
     "Paste the exact profile/share link copied from Venmo", "Venmo"},
    {"PayPal", PaymentProvider::paypal, PAYPAL_LABEL_PLACEHOLDER, PAYPAL_HINT, "PayPal"},
    {"Zelle", PaymentProvider::zelle, "Enrolled phone number or email", "Only paste a share URL exported by your bank",
     "Zelle"},
    {"Other payment link", PaymentProvider::custom, "Name shown below the QR code",
     "Paste any trusted HTTPS donation or payment URL", "payment"},
}};

// Text of nothing but whitespace counts as blank, so a stray space in a link or in image data is
// treated like an empty field.
bool is_blank(std::string_view text) { return unicode::trim(text).empty(); }

// The drop-down of packaged pictures; its face never shows the current choice.
void packaged_qr_picker(const std::vector<std::string>& files, config::PaymentAccountConfig& account) {
  kit::DarkText dark;
  // The index can be used directly because the picker returns only positions inside `files`.
  // Imported data is dropped with the choice, since it would otherwise keep hiding the path field
  // and keep its precedence in the preview.
  if (const auto chosen = picture_picker("packaged_qr", "Choose a packaged QR image...", files)) {
    account.qr_image = files[*chosen];
    account.qr_image_data.reset();
  }
}

// The body of the method's picture section. True when "Choose QR image..." was pressed.
bool payment_qr_image_section(config::PaymentAccountConfig& account) {
  // The press is only remembered here and handed up through the return value;
  // `payment_methods_editor` starts the import once the row's frame is finished.
  const bool choose = kit::button("Choose QR image...");
  if (!account.qr_image_data) {
    kit::wrap_row([&] {
      kit::label("Image URL or file:");
      kit::DarkText dark;
      kit::text_field("qr_image", account.qr_image,
                      {.hint = "https://... or assets/payments/...", .width = 360.0f});
    });
  } else {
    kit::label("Imported image ready (" + std::to_string(base64_kib(account.qr_image_data->size())) + " KiB)");
    // Only the imported data goes; `qr_image` was never touched, so the path field comes back with
    // its earlier text the next time the section is drawn.
    if (kit::button("Remove imported image")) account.qr_image_data.reset();
  }
  const auto files = list_asset_files("assets/payments");
  if (!files.empty()) packaged_qr_picker(files, account);
  return choose;
}

// Shows at most one message, the first that applies: imported picture, link error, usable link,
// Zelle advice. Another provider with no link and no picture gets no line at all.
void preview_line(const MethodRow& m, const config::PaymentAccountConfig& account) {
  if (account.qr_image_data && !is_blank(*account.qr_image_data)) {
    kit::colored_label(PREVIEW_GREEN, "Imported QR image will be displayed instead of the payment link.");
    kit::label("Its encoded destination is controlled by the provider image, so scans cannot be counted by the "
               "campaign gateway.",
               {.size = SMALL_TEXT_SIZE});
    return;
  }
  // The result has two layers: the outer one fails with a message to show, and the inner one is
  // empty when there is no link to open. Hence `!link` tests for an error, `*link` for a link, and
  // `**link` is its text.
  const auto link = config::normalize_payment_link(m.provider, account);
  if (!link) {
    kit::colored_label(PREVIEW_RED, link.error());
  } else if (*link) {
    kit::colored_label(PREVIEW_GREEN, "QR will open: " + **link);
  } else if (m.provider == PaymentProvider::zelle) {
    kit::colored_label(PREVIEW_AMBER, "Zelle: import the official 'My Code' QR image from your banking app.");
  }
}

// One method. True when "Choose QR image..." was pressed in this frame.
bool payment_method_editor(const MethodRow& m, config::PaymentAccountConfig& account) {
  const bool is_zelle = m.provider == PaymentProvider::zelle;
  kit::check_box("Use " + std::string(m.name), account.enabled, "enabled");
  // A switched-off method shows only its switch. Its label, link and picture stay in the draft and
  // reappear when it is switched on again.
  if (!account.enabled) return false;
  kit::wrap_row([&] {
    kit::label("Label shown on board:");
    kit::DarkText dark;
    kit::text_field("account_label", account.account_label, {.hint = m.label_placeholder, .width = 300.0f});
  });
  const bool cash_app = m.provider == PaymentProvider::cash_app;
  kit::wrap_row([&] {
    kit::label(cash_app ? "Payment link or $Cashtag:" : "Payment URL:");
    kit::DarkText dark;
    kit::text_field("payment_url", account.payment_url,
                    {.hint = cash_app ? std::string_view(CASH_APP_LINK_PLACEHOLDER) : "https://...", .width = 430.0f});
  });
  kit::label(m.link_hint, {.size = SMALL_TEXT_SIZE});
  preview_line(m, account);
  // Only Zelle without a link starts open; afterwards the section keeps the owner's choice.
  const bool start_open = is_zelle && is_blank(account.payment_url);
  if (!kit::collapsing_section(is_zelle ? "Import official QR image" : "Use a QR image instead of a payment URL",
                               start_open))
    return false;
  return payment_qr_image_section(account);
}

}  // namespace

// Each row gets its own scope because all five reuse the same widget ids, such as "enabled" and
// "payment_url". The account is looked up by provider and edited in place in the draft.
void payment_methods_editor(PageEnv& env) {
  EditorState& editor = env.editor;
  kit::label("Enable only the methods you want to rotate on screen.");
  kit::vertical_space(6);
  for (const MethodRow& m : METHODS) {
    kit::IdScope scope("payment_account/" + std::string(m.name));
    bool choose = false;
    kit::frame({.border = kit::palette::RULE_GREY, .inner = kit::Margin::all(6)}, [&] {
      kit::min_width(kit::available_width());
      choose = payment_method_editor(m, editor.draft.payments.account(m.provider));
    });
    if (choose) start_qr_image_import(editor, m.provider, m.import_name);
  }
  // One status text serves all five methods, so it stands below the last row rather than inside
  // any of them.
  if (editor.qr_status) {
    kit::vertical_space(6);
    kit::strong_label(*editor.qr_status);
  }
}

}  // namespace halvoro::app::settings
