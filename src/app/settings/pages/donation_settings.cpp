// The Donations page's first, third and fourth cards: whether the board shows the donation card and
// which panel it takes over, the campaign gateway with its scan counting, and how long each method
// stays on the card. The second card, the payment methods, is payment_methods.cpp.
#include <array>
#include <string_view>

#include "src/app/settings/kit/dark_text.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/picture_picker.h"
#include "src/config/constants.h"

namespace halvoro::app::settings {

namespace {

constexpr kit::Rgb SHARED_CARD_YELLOW{255, 255, 0};

// In `PaymentReplacePanel` order.
constexpr std::array<std::string_view, 6> REPLACE_PANEL_CAPTIONS{
    "Jewish History", "Hayom Yom (Hebrew)", "Hayom Yom (English)", "Tehillim", "Daily Study", "Yahrzeits"};

// Works on a copy of the stored index. `replace` is written only when the combo returns true and
// the index has a caption, so the cast back cannot go past the six captions: picking the third row
// stores 2, the English Hayom Yom.
void replace_panel_picker(config::PaymentReplacePanel& replace) {
  kit::wrap_row([&] {
    kit::label("Replace this board card:");
    // Created after the label and destroyed at the end of the lambda, so it covers the combo but
    // not the label.
    kit::DarkText dark;
    std::size_t selected = static_cast<std::size_t>(replace);
    if (kit::combo("replace_panel", selected, REPLACE_PANEL_CAPTIONS) && selected < REPLACE_PANEL_CAPTIONS.size())
      replace = static_cast<config::PaymentReplacePanel>(selected);
  });
}

// The live stream can take over the first three panels, which the donation card names alike.
bool live_stream_takes_same_panel(const config::PaymentsConfig& p, const config::ExperimentalConfig& e) {
  // The two enums are separate types, so they are compared by number. Both features must be
  // switched on: 1 and 1 is the Hebrew Hayom Yom for both, while a donation panel of 3 or more
  // matches none of the three stream choices. Reordering the first three values of either enum
  // would break this.
  return p.enabled && e.web_embed_enabled &&
         static_cast<std::size_t>(e.web_embed_replace) == static_cast<std::size_t>(p.replace);
}

}  // namespace

void donation_card_toggle_body(PageEnv& env) {
  auto& payments = env.editor.draft.payments;
  kit::check_box("Show donations on the board", payments.enabled);
  replace_panel_picker(payments.replace);
  // Tested after the check box and the combo, so an edit made in this frame already counts.
  if (live_stream_takes_same_panel(payments, env.editor.draft.experimental))
    kit::colored_label(SHARED_CARD_YELLOW, "The live stream uses this same card. Donations will take precedence.");
}

void campaign_tracking_body(PageEnv& env) {
  auto& p = env.editor.draft.payments;
  kit::check_box("Use campaign links and anonymous scan tracking", p.gateway_enabled);
  kit::label("Portable payment links are routed through your HTTPS gateway. Imported bank-issued QR images remain "
             "unchanged.",
             {.size = SMALL_TEXT_SIZE});
  // Switching the gateway off only hides the rest; the texts and the counting switch keep their
  // draft values.
  if (!p.gateway_enabled) return;
  kit::vertical_space(6);
  struct Row {
    std::string_view label;
    std::string_view id;
    // A reference to the draft's own string, so typing needs no copy back.
    std::string& text;
    float width;
    std::string_view hint;
  };
  // The last entry of each row is passed only as the field's hint; it is not stored in the draft.
  const std::array<Row, 3> rows{{
      {"Gateway URL:", "gateway_base_url", p.gateway_base_url, 390, config::PUBLISHER_ORIGIN},
      {"Board ID:", "board_id", p.board_id, 220, "main"},
      {"Campaign ID:", "campaign_id", p.campaign_id, 220, "general"},
  }};
  kit::grid("gateway", 2, ImVec2(14, 8), [&] {
    for (const Row& r : rows) {
      kit::next_cell();
      kit::label(r.label);
      kit::next_cell();
      kit::DarkText dark;
      kit::text_field(r.id, r.text, {.hint = r.hint, .width = r.width});
    }
  });
  kit::check_box("Count each payment card appearance", p.track_impressions);
  kit::label("Only anonymous board, campaign, provider, app version, and timestamp data are sent.",
             {.size = SMALL_TEXT_SIZE});
}

void rotation_body(PageEnv& env) {
  auto& seconds = env.editor.draft.payments.rotation_seconds;
  kit::wrap_row([&] {
    kit::label("Show each enabled method for");
    kit::DarkText dark;
    kit::drag_number<std::uint64_t>("rotation_seconds", seconds, config::PAYMENT_ROTATION_MIN_SECONDS,
                                    config::PAYMENT_ROTATION_MAX_SECONDS, {.width = 140.0f, .suffix = " seconds"});
  });
  kit::label("Recommended: 10 seconds per method.", {.size = SMALL_TEXT_SIZE});
}

}  // namespace halvoro::app::settings
