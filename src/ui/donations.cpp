#include "src/ui/donations.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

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
  int quiet = 0;
  float side = 0;  // in points, to compare two placements
};

Rect quiet_uv(int quiet, int modules) {
  const float trim = static_cast<float>(QR_DRAWN_QUIET_MODULES - quiet) / static_cast<float>(modules + 2 * QR_DRAWN_QUIET_MODULES);
  return Rect{{trim, trim}, {1 - trim, 1 - trim}};
}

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
      // On an even pixel too, so that a view at half the size still finds whole modules; a
      // centre that the even corner would push out of the area takes the odd one.
      const auto even = [](float v) { return 2 * std::round(v / 2); };
      Vec2 min{even(c.x - side_px / 2), even(c.y - side_px / 2)};
      const auto inside = [&](float& v, float lo, float hi) {
        if (v < lo) v = std::ceil(lo);
        if (v + side_px > hi) v = std::floor(hi - side_px);
      };
      inside(min.x, area.min.x * ppp, area.max.x * ppp);
      inside(min.y, area.min.y * ppp, area.max.y * ppp);
      out.rect = Rect{min * (1 / ppp), (min + Vec2{side_px, side_px}) * (1 / ppp)};
      out.uv = quiet_uv(fit.quiet, modules);
      out.pixels_per_module = fit.pixels;
      out.quiet = fit.quiet;
      out.side = side_px / ppp;
      return out;
    }
  }
  out.rect = fit_qr_rect(area, texture_size);
  out.side = std::min(out.rect.width(), out.rect.height());
  return out;
}

struct Candidate {
  Rect area;
  bool beside = false;
  bool code_right = false;
};

}  // namespace

PaymentCardLayout payment_card_layout(const PaymentCodeRooms& rooms, float s, Vec2 texture_size, int modules,
                                      float ppp, float band_min_width) {
  ppp = ppp > 0 ? ppp : 1.0f;
  const Rect& body = rooms.body;
  const float b = payment_band_height(s, body.height());
  const Rect band_under{{body.min.x, body.max.y - b}, body.max};
  const float gap = 4 * s;
  constexpr float edge = 2;  // kept from the card's stroke, whose soft edge reaches in

  // Every place the code may take, the least intrusive first: under the band, beside it at the
  // body's height, beside it at the card's height (off the title), then the same over the stroke.
  std::vector<Candidate> candidates;
  const auto add_all = [&](Rect room, std::optional<Rect> tall) {
    candidates.push_back({Rect{room.min, {room.max.x, band_under.min.y - 3 * s}}, false, false});
    // `r` is where the code may stand, `room` what it shares with the band beside it.
    const auto beside = [&](Rect r, float top, bool right) {
      // The band stays within the body: what it needs is kept from the body's far side.
      const float reach = right ? r.max.x - body.min.x : body.max.x - r.min.x;
      const float across =
          std::min({room.width() - band_min_width - gap, reach - band_min_width - gap, r.width(), r.max.y - top});
      if (across <= 0) return;
      Rect area = right ? Rect{{r.max.x - across, top}, r.max} : Rect{{r.min.x, top}, {r.min.x + across, r.max.y}};
      candidates.push_back({area, true, right});
    };
    for (bool right : {false, true}) beside(room, room.min.y, right);
    if (!tall) return;
    for (bool right : {false, true}) {
      Rect r{{room.min.x, tall->min.y}, room.max};
      // Over the title row only beside the title's text.
      if (rooms.title) {
        if (right) r.min.x = std::max(r.min.x, rooms.title->max.x);
        else r.max.x = std::min(r.max.x, rooms.title->min.x);
      }
      beside(r, tall->min.y, right);
    }
  };
  if (rooms.card) {
    add_all(rooms.room, rooms.card->shrink(edge));
  } else {
    add_all(rooms.room, rooms.room);
  }
  const std::size_t in_card = candidates.size();
  if (rooms.card && modules > 0) {
    const Rect outline = rooms.card->shrink(-rooms.stroke);
    const Rect room{{outline.min.x, rooms.room.min.y}, outline.max};
    add_all(room, outline);
  }

  PaymentCardLayout out;
  out.band = band_under;
  Placed best;
  const Candidate* chosen = nullptr;
  // Made codes: the most pixels a module, then a quiet zone of two modules or more; other
  // pictures: the most points.
  const auto rank = [&](const Placed& p) {
    if (modules > 0) return std::pair<float, float>(static_cast<float>(p.pixels_per_module), std::min(p.quiet, 2));
    return std::pair<float, float>(p.side, 0);
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Placed p = place_code(candidates[i].area, texture_size, modules, ppp);
    if (p.side <= 0) continue;
    if (modules == 0 && i >= in_card) continue;
    const bool better = chosen == nullptr || (modules > 0 ? rank(p) > rank(best) : p.side > best.side + 1);
    if (better) {
      best = p;
      chosen = &candidates[i];
    }
  }
  if (chosen == nullptr) return out;
  if (modules > 0 && best.pixels_per_module <= 1) {
    // No room for two whole pixels a module anywhere: the largest place, fitted, rather than one.
    const Candidate* widest = chosen;
    float side = 0;
    for (const Candidate& c : candidates) {
      const float v = std::floor(std::min(c.area.width(), c.area.height()) * ppp);
      if (v > side) {
        side = v;
        widest = &c;
      }
    }
    constexpr int quiet = 2;
    if (side > static_cast<float>(modules + 2 * quiet) * 1.25f) {
      const Vec2 c = widest->area.center() * ppp;
      const Vec2 min{std::round(c.x - side / 2), std::round(c.y - side / 2)};
      best.rect = Rect{min * (1 / ppp), (min + Vec2{side, side}) * (1 / ppp)};
      best.uv = quiet_uv(quiet, modules);
      best.pixels_per_module = 0;
      best.quiet = quiet;
      chosen = widest;
    }
  }
  out.qr = best.rect;
  out.uv = best.uv;
  out.pixels_per_module = best.pixels_per_module;
  out.quiet_modules = best.quiet;
  if (chosen->beside) {
    out.band_beside = true;
    out.band = chosen->code_right
                   ? Rect{body.min, {std::max(body.min.x, out.qr.min.x - gap), body.max.y}}
                   : Rect{{out.qr.max.x + gap, body.min.y}, {std::max(body.max.x, out.qr.max.x + gap), body.max.y}};
  }
  return out;
}

float payment_caption_size(const kit::FontBook& fonts, std::string_view caption, float s, float available_width) {
  const float limit = std::max(available_width, 10.0f);
  const float floor = BOARD_TEXT_FLOOR * s;
  float size = 18 * s;
  while (size > floor && kit::text_width_at_size(fonts, caption, size) > limit) size -= 2;
  size = std::max(size, floor);
  // On a baked rung, so the caption is drawn pixel for pixel from its glyphs: scaled down from the
  // rung above, a full stop a pixel across is spread over two rows and into the letter before it.
  const auto ladder = kit::FontBook::ladder();
  const auto above = std::upper_bound(ladder.begin(), ladder.end(), size);
  if (above != ladder.begin() && *std::prev(above) >= floor) return *std::prev(above);
  return above != ladder.end() ? *above : size;
}

float payment_caption_min_size(float s) {
  const float floor = BOARD_TEXT_FLOOR * s;
  const auto ladder = kit::FontBook::ladder();
  const auto at = std::lower_bound(ladder.begin(), ladder.end(), floor);
  return at != ladder.end() ? *at : floor;
}

namespace {

// Where the card frame draws its title's text (board_card.cpp), with a small gap around it; in
// the heritage band, which the card paints itself, also at either end of the band.
std::vector<Rect> card_title_rects(const Ui& ui, const BoardPalette& palette, Rect inner, std::string_view title, float s) {
  const CardMeasures m = card_measures(palette.heritage, s);
  // A width does not depend on the order the letters are drawn in.
  const std::string_view shown = title;
  const float gap = 4 * s;
  const auto row = [&](float left, float right) {
    return Rect{{left - gap, inner.min.y}, {right + gap, inner.min.y + m.title_height}};
  };
  if (palette.heritage) {
    constexpr float band_margin = 8;  // the band's own inner margin
    const float width = std::min(kit::text_width_at_size(ui, shown, 19 * s), std::max(inner.width() - 2 * band_margin, 1.0f));
    const float c = inner.center().x;
    return {row(c - width / 2, c + width / 2), row(inner.max.x - band_margin - width, inner.max.x - band_margin),
            row(inner.min.x + band_margin, inner.min.x + band_margin + width)};
  }
  const float margin = static_cast<float>(kit::whole_points(12 * s));
  const float left = inner.min.x + margin, right = inner.max.x - margin;
  const float width = std::min(kit::text_width_at_size(ui, shown, 17 * s), std::max(right - left - 4, 1.0f));
  if (text::has_hebrew(title)) return {row(right - 2 - width, right - 2)};
  return {row(left + 2, left + 2 + width)};
}

}  // namespace

void donations_card(Ui& ui, const BoardPalette& palette, DisplayLanguage language,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, RepaintRequest& repaint) {
  const auto codes = textures.qr_codes();
  const config::RotatingPayment shown = config::pick_rotating_payment_texture(payments, codes, ui.ctx().time());
  const auto loaded = std::count_if(codes.begin(), codes.end(), [](const auto& t) { return t.has_value(); });
  if (loaded > 1) repaint.request(DONATIONS_REPAINT_SECONDS);
  const std::string_view title = language == DisplayLanguage::english ? "DONATIONS" : "תרומות";
  // Codes still being made (a configuration was just applied): nothing yet, not a false "none".
  bool loading = false, failed = false;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const bool enabled = payments.account(config::PAYMENT_PROVIDERS[i]).enabled;
    loading = loading || (textures.qr_loading[i] && enabled);
    failed = failed || (textures.qr_failed[i] && enabled);
  }
  const float s = board_scale(ui.ctx());
  const CardMeasures m = card_measures(palette.heritage, s);
  const Rect inner = ui.available_rect().shrink(3 + m.stroke_width);
  PaymentCardRoom card{inner, m.stroke_width, card_title_rects(ui, palette, inner, title, s),
                       palette.heritage ? std::string(title) : std::string(),
                       ui.painter().with_clip_rect(inner.shrink(-m.stroke_width)), std::nullopt};
  board_card_frame(ui, palette, palette.heritage ? std::nullopt : std::optional<std::string_view>(title), [&](Ui& body) {
    if (shown.provider == PaymentProvider::none && loading) return;
    if (shown.provider == PaymentProvider::none && failed) {
      payments_unavailable_state(language, palette, body);
      return;
    }
    draw_payment_card(shown.provider, language, payments, textures, palette, body, &card);
  });
  if (!card.title_text.empty()) {
    // The heritage band's title, as the band would centre it, in the part the code leaves.
    const Rect at = card.title_at.value_or(card.titles.front()).shrink(4 * s);
    const Rect row{{at.min.x, inner.min.y}, {at.max.x, inner.min.y + m.title_height}};
    auto galley = ui.layout_text(kit::LayoutJob::truncated(card.title_text, kit::FontId::proportional(19 * s),
                                                           palette[ROLE_TITLE_TEXT], std::max(inner.width() - 16, 1.0f)));
    card.painter.galley(kit::CENTER_CENTER.anchor_rect(row.center(), galley->size()).min, galley);
  }
}

void draw_payment_card(PaymentProvider provider, DisplayLanguage language, const config::PaymentsConfig& payments,
                       const BoardTextures& textures, const BoardPalette& palette, Ui& ui, PaymentCardRoom* card) {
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

  // The code may use the body's margin too, short of the card's edge.
  const kit::Margin m = card_measures(palette.heritage, s).body_margin;
  const float edge = 2;
  PaymentCodeRooms rooms;
  rooms.body = body;
  rooms.room = Rect{{body.min.x - std::max(m.left - edge, 0.0f), body.min.y - std::max(m.top - edge, 0.0f)},
                    {body.max.x + std::max(m.right - edge, 0.0f), body.max.y + std::max(m.bottom - edge, 0.0f)}};
  const std::string label(unicode::trim(payments.account(provider).account_label));
  // A band beside the code holds the title and the label each whole on its line, at the least the
  // caption is drawn at.
  const float caption_min = payment_caption_min_size(s);
  const float band_min = std::max(kit::text_width_at_size(fonts, style.caption, caption_min),
                                  label.empty() ? 0.0f : kit::text_width_at_size(fonts, label, caption_min)) +
                         12 * s;
  const std::optional<kit::TextureRef> texture = textures.qr_codes()[index];
  const Vec2 texture_size = texture ? texture->size : Vec2{1, 1};
  const int modules = texture ? textures.qr_modules[index] : 0;
  PaymentCardLayout layout;
  if (card == nullptr) {
    layout = payment_card_layout(rooms, s, texture_size, modules, fonts.pixels_per_point(), band_min);
  } else {
    rooms.card = card->inner;
    rooms.stroke = card->stroke;
    // The title's usual place, unless another gives the code more pixels a module.
    for (std::size_t i = 0; i < card->titles.size(); ++i) {
      rooms.title = card->titles[i];
      const PaymentCardLayout tried = payment_card_layout(rooms, s, texture_size, modules, fonts.pixels_per_point(), band_min);
      const auto score = [](const PaymentCardLayout& l) { return std::pair(l.pixels_per_module, std::min(l.quiet_modules, 2)); };
      if (i == 0 || score(tried) > score(layout)) {
        layout = tried;
        card->title_at = card->titles[i];
      }
    }
  }

  if (texture && layout.qr.is_positive()) {
    // Over the title row only through the card's own painter; the body clips to itself.
    const bool outside_body = layout.qr.min.y < body.min.y || layout.qr.max.y > body.max.y ||
                              layout.qr.min.x < body.min.x || layout.qr.max.x > body.max.x;
    kit::Painter code = card != nullptr && outside_body ? card->painter : painter;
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
  std::shared_ptr<const kit::Galley> one_line;
  if (!layout.band_beside) one_line = line(payment_caption(provider, payments), ui.available_width());
  if (one_line && (!one_line->elided || label.empty())) {
    painter.galley(kit::CENTER_CENTER.anchor_rect(layout.band.center(), one_line->size()).min, one_line);
  } else {
    // The title over the account label, the two centred on the band: beside the code, or under it
    // when the caption is not whole on one line even at its least size.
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

namespace {
void centred_notice(std::string_view text, const BoardPalette& palette, Ui& ui) {
  Ui centred = ui.child(ui.available_rect(), kit::Layout::centered_and_justified(kit::Direction::top_down));
  // Wrapped in reading order, then each row put into visual order.
  centred.label(kit::LayoutJob::logical(std::string(text), kit::FontId::proportional(14), palette[ROLE_SECONDARY_TEXT]));
  ui.allocate_rect(centred.min_rect());
}
}  // namespace

void payments_empty_state(DisplayLanguage language, const BoardPalette& palette, Ui& ui) {
  centred_notice(language == DisplayLanguage::english ? "No payment method configured" : "לא הוגדר אמצעי תשלום",
                 palette, ui);
}

void payments_unavailable_state(DisplayLanguage language, const BoardPalette& palette, Ui& ui) {
  centred_notice(language == DisplayLanguage::english ? PAYMENT_CODE_UNAVAILABLE_EN : PAYMENT_CODE_UNAVAILABLE_HE,
                 palette, ui);
}

}  // namespace halvoro::ui
