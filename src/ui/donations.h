#pragma once
// The donations card: one payment method at a time as a large QR code over a band in the
// provider's colour with its caption, rotating through the enabled methods that have a code.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// with a quiet zone of up to this many modules, down to one when a wider one would cost a pixel a
// module.
inline constexpr int QR_DRAWN_QUIET_MODULES = 4;
inline constexpr int QR_LEAST_QUIET_MODULES = 1;

// Where the code may stand on a body. `room` is the body with the part of its margin the code may
// use. With `card` (the card inside its stroke) a code beside its band may also take the title
// row's height, keeping off `title` (the title's text, which stays whole), and when nothing else
// gives it as many pixels a module, reach over the card's stroke of `stroke` points.
struct PaymentCodeRooms {
  kit::Rect body;
  kit::Rect room;
  std::optional<kit::Rect> card;
  std::optional<kit::Rect> title;
  float stroke = 0;
};

// Where the code stands: under it its band (as the card was first drawn) or beside it with the
// caption on two lines, whichever gives the code more pixels a module (for a picture that is not
// a code of known modules: more points).
struct PaymentCardLayout {
  kit::Rect qr;
  kit::Rect uv{{0, 0}, {1, 1}};  // the part of the texture drawn (a trimmed quiet zone)
  kit::Rect band;
  bool band_beside = false;
  int pixels_per_module = 0;  // for a code of known modules; 0 otherwise
  int quiet_modules = 0;      // drawn, for a code of known modules
};
// `modules` is the symbol's modules a side when the texture is a code the board made (its quiet
// zone QR_DRAWN_QUIET_MODULES wide), 0 for any other picture; `ppp` the screen's pixels a point;
// `band_min_width` the least width a band beside the code needs for its caption.
PaymentCardLayout payment_card_layout(const PaymentCodeRooms& rooms, float s, kit::Vec2 texture_size, int modules,
                                      float ppp, float band_min_width);

// The whole card around a body: its inside (within the stroke), the stroke's width, where its
// title's text may stand (the first the card's usual place; kept clear of the code) and a painter
// clipped to the card's outline. A title the card paints itself (`title_text`, in the heritage
// band, whose title is centred unless the code needs the room) goes where the code leaves it
// room: `title_at`, set by the body.
struct PaymentCardRoom {
  kit::Rect inner;
  float stroke = 0;
  std::vector<kit::Rect> titles;
  std::string title_text;
  kit::Painter painter;
  std::optional<kit::Rect> title_at;
};
// The caption's size: from 18s down in steps of 2 while it is wider than the limit, never below 12s;
// then the rung of the font ladder at or below it (above it where that would be below 12s).
float payment_caption_size(const kit::FontBook& fonts, std::string_view caption, float s, float available_width);
// The least size payment_caption_size gives: the first rung at or above 12s.
float payment_caption_min_size(float s);

// The whole card in the slot's area. The provider comes from the rotation on the GUI clock; with
// more than one code loaded the card asks `repaint` for another frame within 250 ms.
void donations_card(kit::Ui& ui, const BoardPalette& palette, config::DisplayLanguage language,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, RepaintRequest& repaint);
// The body for provider 0-4, or the empty state for `none`.
// With `card`, a code beside its band may reach over the title row.
void draw_payment_card(config::PaymentProvider provider, config::DisplayLanguage language,
                       const config::PaymentsConfig& payments, const BoardTextures& textures,
                       const BoardPalette& palette, kit::Ui& ui, PaymentCardRoom* card = nullptr);
void payments_empty_state(config::DisplayLanguage language, const BoardPalette& palette, kit::Ui& ui);
// The body when methods are configured but none of their pictures ever loaded (a picture host
// that is down, a broken upload): said so, rather than that nothing is configured.
inline constexpr std::string_view PAYMENT_CODE_UNAVAILABLE_EN = "Payment code could not be loaded";
inline constexpr std::string_view PAYMENT_CODE_UNAVAILABLE_HE = "קוד התשלום לא נטען";
void payments_unavailable_state(config::DisplayLanguage language, const BoardPalette& palette, kit::Ui& ui);

}  // namespace halvoro::ui
