#pragma once
// The board: `render` draws one frame of it from the current DisplayData. The application builds a
// RenderContext every frame, hands over the textures it holds, and keeps one BoardViewState for
// the life of the program; everything else is computed anew each frame.

#include <array>
#include <cstdint>
#include <optional>

#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/data/display_data.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/painter.h"
#include "src/ui/kit/ui.h"
#include "src/ui/panel_state.h"

namespace halvoro::ui {

// The seven textures the board may draw, borrowed from the application for one frame. A handle is
// the renderer's texture id and the texture's size in pixels; an absent texture is not drawn.
struct BoardTextures {
  std::optional<kit::TextureRef> background;
  std::optional<kit::TextureRef> logo;
  std::optional<kit::TextureRef> zelle_qr;
  std::optional<kit::TextureRef> cash_app_qr;
  std::optional<kit::TextureRef> venmo_qr;
  std::optional<kit::TextureRef> paypal_qr;
  std::optional<kit::TextureRef> custom_qr;
  // For each QR texture in provider order: the modules a side of a code the board made itself
  // (drawn on whole pixels then), 0 for a picture the owner supplied.
  std::array<int, 5> qr_modules{};
  // For each QR texture: its picture is still being made. A card with nothing to show but such
  // codes shows nothing yet rather than say that no method is configured.
  std::array<bool, 5> qr_loading{};
  // For each QR texture: the method names a picture or link, but no picture of it ever loaded.
  std::array<bool, 5> qr_failed{};

  // The five QR codes in provider order (Zelle, Cash App, Venmo, PayPal, custom).
  std::array<std::optional<kit::TextureRef>, 5> qr_codes() const {
    return {zelle_qr, cash_app_qr, venmo_qr, paypal_qr, custom_qr};
  }
};

// What the application hands the board every frame. The sections are borrowed from the applied
// configuration for the frame.
// Work the renderer leaves out because it cannot change a pixel. Benchmarks and the screenshot
// tests switch each off to compare.
struct FrameSavings {
  bool background_cleared = false;  // the window is cleared to the background: no full-screen fill
  bool lean_card_bodies = true;     // a card body is filled only where the card's fill is not under it
  bool kept_measures = true;        // the time tables keep their measurements across frames
  bool kept_layouts = true;         // a text whose inputs did not change is not laid out again
};

struct RenderContext {
  const config::BrandingConfig& branding;
  const config::PaymentsConfig& payments;
  const config::AlertsConfig& alerts;
  const config::ExperimentalConfig& experimental;
  float scroll_speed_multiplier = 1.0f;
  std::int32_t day_offset = 0;                     // test day offset; 0 = none
  std::optional<data::LocalTime> time_override;    // test time of day
  config::ThemePreset theme = config::ThemePreset::heritage;
  config::DisplayLanguage language = config::DisplayLanguage::hebrew;
  FrameSavings savings;

  // The context for a configuration and the test offsets.
  static RenderContext of(const config::AppConfig& config, std::int32_t day_offset = 0,
                          std::optional<data::LocalTime> time_override = std::nullopt) {
    return {config.branding,  config.payments,    config.alerts,      config.experimental,
            config.ui.scroll_speed_multiplier, day_offset, time_override, config.ui.theme,
            config.ui.language};
  }
};

// Palette roles, as the rows use them.
enum Role : int {
  ROLE_BACKGROUND = 0,
  ROLE_CARD_FILL = 1,
  ROLE_CARD_STROKE = 2,
  ROLE_TITLE_BAND = 3,
  ROLE_TITLE_TEXT = 4,
  ROLE_INSET_FILL = 5,
  ROLE_INSET_TEXT = 6,
  ROLE_PRIMARY_TEXT = 7,
  ROLE_SECONDARY_TEXT = 8,
  ROLE_ACCENT = 9,
  ROLE_NEXT_TEXT = 10,
  ROLE_NEXT_FILL = 11,
  ROLE_TICKER_BAR = 12,
};

// The theme's thirteen colours and the two flags that choose the card style and the text contrast.
struct BoardPalette {
  std::array<kit::Color32, 13> colours{};
  bool heritage = false;  // the heritage card style
  bool dark = true;       // light text on dark cards (every theme but paper_light)
  bool lean_card_bodies = true;  // FrameSavings::lean_card_bodies of this frame

  static BoardPalette of(config::ThemePreset theme);
  kit::Color32 operator[](int role) const { return colours[static_cast<std::size_t>(role)]; }
};

// What the board keeps between frames. Each member is reset only by the rules of the panel that
// owns it; a configuration apply keeps all of them.
struct BoardViewState {
  InlineVideoState inline_video;
  ParagraphGalleyCache hayom_yom_en_layout;
  ParagraphGalleyCache jewish_history_layout;
  RichTextCache jewish_history_rich;
  std::uint64_t ticker_text_hash = 0;
  AutoScrollState hayom_yom_he_scroll;
  AutoScrollState hayom_yom_en_scroll;
  AutoScrollState tehillim_scroll;
  RowScrollState daily_study_scroll;
  AutoScrollState daily_thought_scroll;
  AutoScrollState jewish_history_scroll;
  AutoScrollState laws_and_customs_scroll;
  AutoScrollState mispalelim_scroll_a;
  AutoScrollState mispalelim_scroll_b;
  RowScrollState zmanim_scroll;  // the schedule's time tables, when their rows do not fit
  RowScrollState services_scroll;
  RowScrollState classes_scroll;
  float ticker_offset = 0.0f;  // from the bar's left edge to the text's left edge
  TickerLayout ticker_layout;
  // Set on the ticker's first frame. The offset alone cannot say it: a scroll may land on 0.
  bool ticker_started = false;
  // The repaint the panels asked for in the last frame; cleared as each frame starts.
  RepaintRequest repaint;
  // When the running ticker line has moved a point; none while no line runs.
  std::optional<double> ticker_due_in;

  // When the board next needs a frame, in seconds from the last `render`: the soonest that a
  // panel drawn in it asked for (a glide, the end of a wait, the ticker, the flash, the video,
  // the donation card's rotation). None when nothing drawn moves of itself.
  std::optional<double> next_frame_in() const;
  // Forgets what the last frame asked for; `render` calls it first.
  void begin_frame();
};

// No text of the board is laid out below this many points × s: it is read from across the room.
// What does not fit at it scrolls (tables, Daily Study) or is cut with "…" (one-line texts).
inline constexpr float BOARD_TEXT_FLOOR = 12.0f;

// The board scale: min(W / 1280, H / 720) of the content rectangle, limited to 0.5..1.45.
float board_scale(kit::Vec2 content_size);
float board_scale(const kit::Context& ctx);

// The scroll speed multiplier as the panels get it: 0.1..3.0 (NaN counts as 0.1).
float clamp_scroll_multiplier(float multiplier);

// Heights of the board's fixed rows for a scale and the panel's height; the lower row takes what
// is left (and the gaps between the rows).
struct BoardRowHeights {
  float header = 0;
  float main = 0;
  std::optional<float> notes;  // only when the daily-thought row is shown
  float status = 0;
  float ticker = 0;
};
BoardRowHeights board_row_heights(float s, float height, bool notes_shown);

// Whether the daily-thought row is shown for this data.
bool notes_row_shown(const data::DisplayData& data);

// Draws one frame of the board. `dt` is the seconds since the previous frame (at least 0).
void render(kit::Context& ctx, const data::DisplayData& data, BoardViewState& view, const BoardTextures& textures,
            const RenderContext& render, float dt);

// The main row: Jewish History, the schedule block and Hayom Yom in English.
void board_main_row(kit::Ui& ui, const BoardPalette& palette, const data::DisplayData& data, BoardViewState& view,
                    config::DisplayLanguage language, const config::ExperimentalConfig& experimental,
                    const config::PaymentsConfig& payments, const BoardTextures& textures, float dt,
                    float multiplier);

}  // namespace halvoro::ui
