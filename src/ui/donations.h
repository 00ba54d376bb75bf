#pragma once
// The donations card: one payment method at a time as a large QR code over a band in the
// provider's colour with its caption, rotating through the enabled methods that have a code.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/ui/kit/ui.h"
#include "src/ui/panel_state.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// While more than one QR code is loaded the card asks for a repaint this soon, so that the
// rotation advances on an otherwise idle board.
inline constexpr double DONATIONS_REPAINT_SECONDS = 0.25;

struct PaymentStyle {
  std::string_view caption;
  kit::Color32 band;
};
// Providers 0-4 (Zelle, Cash App, Venmo, PayPal, custom).
const PaymentStyle& payment_style(config::PaymentProvider provider);

// The caption under the code: the title, and the trimmed account label after "  •  " when there
// is one.
std::string payment_caption(config::PaymentProvider provider, const config::PaymentsConfig& payments);

// Where the card body draws, for the body rectangle and the board scale.
struct PaymentCardGeometry {
  kit::Rect band;
  kit::Rect qr_area;
};
// The band is min(max(36s, 32), 0.24 × height) high, so that a small body still draws.
float payment_band_height(float s, float body_height);
PaymentCardGeometry payment_card_geometry(kit::Rect body, float s);
// The code's rectangle: the texture fitted into `area`, centred.
kit::Rect fit_qr_rect(kit::Rect area, kit::Vec2 texture_size);

// A code the board made is drawn on whole screen pixels, every module the same number of them,
// down to a quiet zone of this many modules when a full one would cost a pixel a module.
inline constexpr int QR_DRAWN_QUIET_MODULES = 4;
inline constexpr int QR_LEAST_QUIET_MODULES = 2;

// Where the code stands on a body: under it its band (as the card was first drawn) or, when that
// gives the code more pixels a module, beside it at the body's full height with the caption on two
// lines. `room` is the body with the part of its margin the code may use.
struct PaymentCardLayout {
  kit::Rect qr;
  kit::Rect uv{{0, 0}, {1, 1}};  // the part of the texture drawn (a trimmed quiet zone)
  kit::Rect band;
  bool band_beside = false;
  int pixels_per_module = 0;  // for a code of known modules; 0 otherwise
};
// `modules` is the symbol's modules a side when the texture is a code the board made (its quiet
// zone QR_DRAWN_QUIET_MODULES wide), 0 for any other picture; `ppp` the screen's pixels a point;
// `band_min_width` the least width a band beside the code needs for its caption.
// `beside_room`, when given, is the taller room a code beside its band may take (the title row's
// height too), on the right when `code_right`.
PaymentCardLayout payment_card_layout(kit::Rect body, kit::Rect room, float s, kit::Vec2 texture_size, int modules,
                                      float ppp, float band_min_width, std::optional<kit::Rect> beside_room = std::nullopt,
                                      bool code_right = false);

// The whole card around a body: its inside (within the stroke) and a painter clipped to it.
struct PaymentCardRoom {
  kit::Rect inner;
  kit::Painter painter;
};
// The caption's size: from 18s down in steps of 2 while it is wider than the limit, never below 11s.
float payment_caption_size(const kit::FontBook& fonts, std::string_view caption, float s, float available_width);

// The whole card in the slot's area. The provider comes from the rotation on the GUI clock; with
// more than one code loaded the card asks `repaint` for another frame within 250 ms.
void donations_card(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, RepaintRequest& repaint);
// The body for provider 0-4, or the empty state for `none`.
// With `card`, a code beside its band may reach over the title row.
void draw_payment_card(config::PaymentProvider provider, config::DisplayLanguage language,
                       const config::PaymentsConfig& payments, const BoardTextures& textures,
                       const BoardPalette& palette, kit::Ui& ui, const PaymentCardRoom* card = nullptr);
void payments_empty_state(config::DisplayLanguage language, const BoardPalette& palette, kit::Ui& ui);

}  // namespace halvoro::ui
