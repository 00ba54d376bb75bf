#include "src/ui/donations.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

namespace {

struct GridFit {
  int pixels = 0;  // a module
  int quiet = 0;   // modules of quiet zone drawn
};

// The most whole pixels a module that `side_px` holds, with the widest quiet zone that keeps them.
GridFit grid_fit(float side_px, int modules) {
  GridFit best;
  for (int quiet = QR_LEAST_QUIET_MODULES; quiet <= QR_DRAWN_QUIET_MODULES; ++quiet) {
    const int k = static_cast<int>(std::floor(side_px / static_cast<float>(modules + 2 * quiet)));
    if (k >= 1 && k >= best.pixels) best = {k, quiet};
  }
  return best;
}

struct Placed {
  Rect rect;
  Rect uv{{0, 0}, {1, 1}};
  int pixels_per_module = 0;
  float side = 0;  // in points, to compare two placements
};

// The code in `area`: for a made code on whole pixels (its side modules × an integer, its corner
// on a pixel), else the texture fitted and centred.
Placed place_code(Rect area, Vec2 texture_size, int modules, float ppp) {
  Placed out;
  if (!area.is_positive()) return out;
  if (modules > 0) {
    const GridFit fit = grid_fit(std::min(area.width(), area.height()) * ppp, modules);
    if (fit.pixels > 0) {
      const float side_px = static_cast<float>((modules + 2 * fit.quiet) * fit.pixels);
      const Vec2 c = area.center() * ppp;
      // On an even pixel too, so that a view at half the size still finds whole modules.
      const auto even = [](float v) { return 2 * std::round(v / 2); };
      const Vec2 min{even(c.x - side_px / 2), even(c.y - side_px / 2)};
      out.rect = Rect{min * (1 / ppp), (min + Vec2{side_px, side_px}) * (1 / ppp)};
      const float trim = static_cast<float>(QR_DRAWN_QUIET_MODULES - fit.quiet) /
                         static_cast<float>(modules + 2 * QR_DRAWN_QUIET_MODULES);
      out.uv = Rect{{trim, trim}, {1 - trim, 1 - trim}};
      out.pixels_per_module = fit.pixels;
      out.side = side_px / ppp;
      return out;
    }
  }
  out.rect = fit_qr_rect(area, texture_size);
  out.side = std::min(out.rect.width(), out.rect.height());
  return out;
}

}  // namespace

PaymentCardLayout payment_card_layout(Rect body, Rect room, float s, Vec2 texture_size, int modules, float ppp,
                                      float band_min_width, std::optional<Rect> beside_room, bool code_right) {
  ppp = ppp > 0 ? ppp : 1.0f;
  // Under the code: the band along the body's bottom, the code above it up to the room's top.
  const float b = payment_band_height(s, body.height());
  const Rect band_under{{body.min.x, body.max.y - b}, body.max};
  const Rect area_under{{room.min.x, room.min.y}, {room.max.x, band_under.min.y - 3 * s}};
  const Placed under = place_code(area_under, texture_size, modules, ppp);
  PaymentCardLayout out;
  out.band = band_under;
  out.qr = under.rect;
  out.uv = under.uv;
  out.pixels_per_module = under.pixels_per_module;

  // Beside it: the code at the room's full height (the title row's too, when the card allows) on
  // one side, the band taking the width left.
  const float gap = 4 * s;
  const Rect tall = beside_room.value_or(room);
  const float across = std::min(tall.width() - band_min_width - gap, tall.height());
  const Rect area_beside = code_right ? Rect{{tall.max.x - across, tall.min.y}, tall.max}
                                      : Rect{tall.min, {tall.min.x + across, tall.max.y}};
  const Placed beside = place_code(area_beside, texture_size, modules, ppp);
  const bool better = modules > 0 && under.pixels_per_module > 0 ? beside.pixels_per_module > under.pixels_per_module
                                                                 : beside.side > under.side + 1;
  if (beside.side > 0 && better) {
    out.band_beside = true;
    out.qr = beside.rect;
    out.uv = beside.uv;
    out.pixels_per_module = beside.pixels_per_module;
    out.band = code_right ? Rect{body.min, {std::max(body.min.x, out.qr.min.x - gap), body.max.y}}
                          : Rect{{out.qr.max.x + gap, body.min.y}, {std::max(body.max.x, out.qr.max.x + gap), body.max.y}};
  }
  return out;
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
  // Codes still being made (a configuration was just applied): nothing yet, not a false "none".
  bool loading = false;
  for (std::size_t i = 0; i < codes.size(); ++i)
    loading = loading || (textures.qr_loading[i] && payments.account(config::PAYMENT_PROVIDERS[i]).enabled);
  const CardMeasures m = card_measures(palette.heritage, board_scale(ui.ctx()));
  const float inset = 3 + m.stroke_width;
  const PaymentCardRoom card{ui.available_rect().shrink(inset), ui.painter().with_clip_rect(ui.available_rect().shrink(inset))};
  board_card_frame(ui, palette, title, [&](Ui& body) {
    if (shown.provider == PaymentProvider::none && loading) return;
    draw_payment_card(shown.provider, language, payments, textures, palette, body, &card);
  });
}

void draw_payment_card(PaymentProvider provider, DisplayLanguage language, const config::PaymentsConfig& payments,
                       const BoardTextures& textures, const BoardPalette& palette, Ui& ui, const PaymentCardRoom* card) {
  if (provider == PaymentProvider::none) {
    payments_empty_state(language, palette, ui);
    return;
  }
  const float s = board_scale(ui.ctx());
  const Rect body = ui.available_rect();
  kit::Painter painter = ui.painter();
  const std::size_t index = index_of(provider);
  const PaymentStyle& style = payment_style(provider);
  const kit::FontBook& fonts = ui.ctx().fonts();
  const float floor = BOARD_TEXT_FLOOR * s;

  // The code may use the body's margin too, short of the card's edge.
  const kit::Margin m = card_measures(palette.heritage, s).body_margin;
  const float edge = 2;
  const Rect room{{body.min.x - std::max(m.left - edge, 0.0f), body.min.y - std::max(m.top - edge, 0.0f)},
                  {body.max.x + std::max(m.right - edge, 0.0f), body.max.y + std::max(m.bottom - edge, 0.0f)}};
  const std::string label(unicode::trim(payments.account(provider).account_label));
  const float band_min = kit::text_width_at_size(fonts, style.caption, floor) + 12 * s;
  const std::optional<kit::TextureRef> texture = textures.qr_codes()[index];
  // A code beside its band may also take the title row's height, on the side the title does not
  // start from.
  std::optional<Rect> tall;
  bool code_right = false;
  if (card != nullptr) {
    tall = Rect{{room.min.x, std::min(room.min.y, card->inner.min.y + edge)}, room.max};
    code_right = !palette.heritage && language == DisplayLanguage::english;
  }
  const PaymentCardLayout layout =
      payment_card_layout(body, room, s, texture ? texture->size : Vec2{1, 1}, texture ? textures.qr_modules[index] : 0,
                          fonts.pixels_per_point(), band_min, tall, code_right);

  if (texture && layout.qr.is_positive()) {
    // Over the title row only through the card's own painter; the body clips to itself.
    kit::Painter code = card != nullptr && layout.qr.min.y < body.min.y ? card->painter : painter;
    code.rect_filled(layout.qr, 0, kit::WHITE);  // codes with transparent pixels still scan
    code.image(*texture, layout.qr, layout.uv, kit::WHITE);
  }
  painter.rect_filled(layout.band, 0, style.band);

  // Still too wide at the smallest size: cut with "…" where it reads on.
  const float band_width = std::max(layout.band.width(), 1.0f);
  auto line = [&](const std::string& text, float limit) {
    const float size = payment_caption_size(fonts, text, s, limit);
    return ui.layout_text(kit::LayoutJob::truncated(text, kit::FontId::proportional(size), kit::WHITE, band_width));
  };
  if (!layout.band_beside) {
    auto galley = line(payment_caption(provider, payments), ui.available_width());
    painter.galley(kit::CENTER_CENTER.anchor_rect(layout.band.center(), galley->size()).min, galley);
  } else {
    // The title over the account label, the two centred on the band.
    auto title = line(std::string(style.caption), band_width - 8 * s);
    std::shared_ptr<const kit::Galley> second;
    if (!label.empty()) second = line(label, band_width - 8 * s);
    const float height = title->size().y + (second ? second->size().y : 0);
    const Vec2 c = layout.band.center();
    float y = c.y - height / 2;
    painter.galley({c.x - title->size().x / 2, y}, title);
    y += title->size().y;
    if (second) painter.galley({c.x - second->size().x / 2, y}, second);
  }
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
