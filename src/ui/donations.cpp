#include "src/ui/donations.h"

#include <algorithm>

#include "src/base/unicode.h"
#include "src/config/payment_links.h"
#include "src/text/bidi.h"
#include "src/ui/kit/measure.h"
#include "src/ui/board_card.h"

namespace halvoro::ui {

using config::DisplayLanguage;
using config::PaymentProvider;
using kit::Rect;
using kit::Ui;
using kit::Vec2;

namespace {

constexpr std::array<PaymentStyle, 5> STYLES = {{
    {"ZELLE", kit::Color32::rgb(108, 48, 190)},
    {"CASH APP", kit::Color32::rgb(0, 190, 80)},
    {"VENMO", kit::Color32::rgb(0, 140, 220)},
    {"PAYPAL", kit::Color32::rgb(0, 96, 190)},
    {"DONATE", kit::Color32::rgb(177, 133, 52)},
}};

std::size_t index_of(PaymentProvider p) { return std::min<std::size_t>(static_cast<std::size_t>(p), STYLES.size() - 1); }

}  // namespace

const PaymentStyle& payment_style(PaymentProvider provider) { return STYLES[index_of(provider)]; }

std::string payment_caption(PaymentProvider provider, const config::PaymentsConfig& payments) {
  std::string caption(payment_style(provider).caption);
  const std::string_view label = unicode::trim(payments.account(provider).account_label);
  if (!label.empty()) {
    caption += "  \u2022  ";
    caption += label;
  }
  return caption;
}

float payment_band_height(float s, float body_height) {
  // The lower bound alone would cross the upper one on a body under 133⅓ points: the upper wins.
  return std::min(std::max(36.0f * s, 32.0f), 0.24f * std::max(body_height, 0.0f));
}

PaymentCardGeometry payment_card_geometry(Rect body, float s) {
  PaymentCardGeometry g;
  const float b = payment_band_height(s, body.height());
  g.band = Rect{{body.min.x, body.max.y - b}, body.max};
  g.qr_area = Rect{{body.min.x + 7 * s, body.min.y + 7 * s}, {body.max.x - 7 * s, body.max.y - b - 6 * s}};
  return g;
}

Rect fit_qr_rect(Rect area, Vec2 texture_size) {
  const float aspect = std::max(texture_size.x / std::max(texture_size.y, 1.0f), 0.01f);
  const float aw = area.width(), ah = area.height();
  Vec2 size{aw, aw / aspect};
  if (size.y > ah) size = {ah * aspect, ah};
  return kit::CENTER_CENTER.anchor_rect(area.center(), size);
}

float payment_caption_size(const kit::FontBook& fonts, std::string_view caption, float s, float available_width) {
  const float limit = std::max(available_width, 10.0f);
  const float floor = BOARD_TEXT_FLOOR * s;
  float size = 18 * s;
  while (size > floor && kit::text_width_at_size(fonts, caption, size) > limit) size -= 2;
  return std::max(size, floor);
}

void donations_card(Ui& ui, const BoardPalette& palette, DisplayLanguage language,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, RepaintRequest& repaint) {
  const auto codes = textures.qr_codes();
  const config::RotatingPayment shown = config::pick_rotating_payment_texture(payments, codes, ui.ctx().time());
  const auto loaded = std::count_if(codes.begin(), codes.end(), [](const auto& t) { return t.has_value(); });
  if (loaded > 1) repaint.request(DONATIONS_REPAINT_SECONDS);
  const std::string_view title = language == DisplayLanguage::english ? "DONATIONS" : "תרומות";
  board_card_frame(ui, palette, title,
                   [&](Ui& body) { draw_payment_card(shown.provider, language, payments, textures, palette, body); });
}

void draw_payment_card(PaymentProvider provider, DisplayLanguage language, const config::PaymentsConfig& payments,
                       const BoardTextures& textures, const BoardPalette& palette, Ui& ui) {
  if (provider == PaymentProvider::none) {
    payments_empty_state(language, palette, ui);
    return;
  }
  const float s = board_scale(ui.ctx());
  const Rect body = ui.available_rect();
  const PaymentCardGeometry g = payment_card_geometry(body, s);
  kit::Painter painter = ui.painter();

  const std::optional<kit::TextureRef> texture = textures.qr_codes()[index_of(provider)];
  if (texture && g.qr_area.is_positive()) {
    const Rect image = fit_qr_rect(g.qr_area, texture->size);
    painter.rect_filled(image, 0, kit::WHITE);  // codes with transparent pixels still scan
    painter.image(*texture, image, {{0, 0}, {1, 1}}, kit::WHITE);
  }
  painter.rect_filled(g.band, 0, payment_style(provider).band);

  const std::string caption = payment_caption(provider, payments);
  const float size = payment_caption_size(ui.ctx().fonts(), text::visual(caption), s, ui.available_width());
  // Still too wide at the smallest size: cut with "…" where it reads on.
  auto galley = ui.layout_text(kit::LayoutJob::truncated(caption, kit::FontId::proportional(size), kit::WHITE,
                                                         std::max(g.band.width(), 1.0f)));
  painter.galley(kit::CENTER_CENTER.anchor_rect(g.band.center(), galley->size()).min, galley);
  ui.allocate_rect(body);
}

void payments_empty_state(DisplayLanguage language, const BoardPalette& palette, Ui& ui) {
  const std::string_view text =
      language == DisplayLanguage::english ? "No payment method configured" : "לא הוגדר אמצעי תשלום";
  Ui centred = ui.child(ui.available_rect(), kit::Layout::centered_and_justified(kit::Direction::top_down));
  // Wrapped in reading order, then each row put into visual order.
  centred.label(kit::LayoutJob::logical(std::string(text), kit::FontId::proportional(14), palette[ROLE_SECONDARY_TEXT]));
  ui.allocate_rect(centred.min_rect());
}

}  // namespace halvoro::ui
