// The Advanced page's UI, Alerts and Other sections: plain columns of controls over the draft's
// display language, theme, font and scroll speed; the latest-Shema countdown and its tone; and
// full screen, sample data, the external display and the ticker text.
#include <array>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string_view>

#include "src/app/settings/editor/pictures.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"

namespace halvoro::app::settings {

namespace {

// In enum order.
constexpr std::array<std::string_view, 2> LANGUAGE_OPTIONS{"Hebrew", "English"};
// A theme's place here must equal its enum value, so a new theme needs its text at the same place
// or the combo would name the wrong one.
constexpr std::array<std::string_view, 6> THEME_OPTIONS{"Heritage Board", "Classic Dark", "Steel Blue",
                                                        "Forest",         "High Contrast", "Paper Light"};
constexpr std::array<std::string_view, 4> FONT_OPTIONS{"Noto Sans Hebrew (built-in)", "David Libre (built-in)",
                                                       "Original app font (David.ttf)", "Custom font file…"};
constexpr std::array<std::string_view, 3> EXTERNAL_DISPLAY_OPTIONS{"Automatic (prefer external)", "This device only",
                                                                   "System mirroring"};

}  // namespace

// The controls write straight into the draft; nothing is saved or applied here.
void ui_settings_section(OwnerCenterEnv& env) {
  auto& ui = env.editor.draft.ui;
  kit::enum_combo("language", ui.language, LANGUAGE_OPTIONS);
  kit::enum_combo("theme", ui.theme, THEME_OPTIONS);
  kit::vertical_space(6);
  kit::enum_combo("font_preset", ui.font.preset, FONT_OPTIONS);
  // The preset is read after its combo has had the chance to change it, so the matching help line
  // or path field appears in the same frame. The two built-in fonts need neither.
  if (ui.font.preset == config::FontPreset::original_david) {
    kit::label("To match the original app, add `assets/fonts/David.ttf` (not shipped). If missing, we fall back to "
               "David Libre.");
  } else if (ui.font.preset == config::FontPreset::custom) {
    // The path row is drawn for the custom preset alone, but nothing here clears `custom_path`, so
    // switching to another preset and back finds the path as it was.
    kit::row([&] {
      kit::label("Font file (.ttf/.otf):");
      kit::text_field("custom_font_path", ui.font.custom_path, {.width = 300.0f});
      if (kit::button("Browse…")) warn_no_file_picker();
    });
  }
  kit::vertical_space(6);
  kit::row([&] {
    kit::label("Scroll speed:");
    // The limits come from the configuration's constants, so a change of the permitted speeds is
    // made there and not here.
    kit::drag_number("scroll_speed", ui.scroll_speed_multiplier, config::SCROLL_SPEED_MIN, config::SCROLL_SPEED_MAX,
                     {.speed = 0.05f, .decimals = 2});
    kit::label("(1.0 = old speed, 0.5 = half speed)");
  });
}

// The numbers stay editable while their check boxes are off, so turning an alert or its tone off
// does not lose its settings.
void alerts_section(OwnerCenterEnv& env) {
  auto& a = env.editor.draft.alerts;
  kit::check_box("Sof Zman Krias Shema alert", a.sof_zman_ksh_enabled);
  kit::row([&] {
    kit::label("Lead seconds:");
    // The type is spelled out so that the plain 0 is taken as a 64-bit unsigned bound like the
    // value itself. The range is that type's whole range, so this field sets no practical limit on
    // the lead time.
    kit::drag_number<std::uint64_t>("lead_seconds", a.sof_zman_ksh_lead_seconds, 0,
                                    std::numeric_limits<std::uint64_t>::max());
  });
  kit::row([&] {
    kit::label("Flash Hz:");
    // No range here: validation judges the rate, and the field must not rewrite what it shows.
    const float lo = -FLT_MAX, hi = FLT_MAX;
    // The value and both bounds are passed by address beside the `ImGuiDataType_Float` tag, so all
    // three must stay floats. Changing the type of the draft's field means changing the tag and
    // the bounds with it.
    kit::detail::number_field("flash_hz", ImGuiDataType_Float, &a.sof_zman_ksh_flash_hz, &lo, &hi, false, false,
                              {.speed = 1.0f, .decimals = 2}, kit::WidgetKind::drag);
  });
  kit::check_box("Sound enabled", a.sof_zman_ksh_sound_enabled);
  kit::row([&] {
    kit::label("Sound seconds:");
    // Unlike the lead time, the tone's length is bounded here, to at most 120 seconds.
    kit::drag_number<std::uint64_t>("sound_seconds", a.sof_zman_ksh_sound_seconds, 0, 120);
  });
  kit::label("Note: browsers may require a tap/click before sound can play.");
}

// These controls also change only the draft, so ticking Fullscreen does not itself switch the
// display.
void other_settings_section(OwnerCenterEnv& env) {
  auto& d = env.editor.draft;
  kit::check_box("Fullscreen", d.fullscreen);
  kit::check_box("Use sample data (debug)", d.sample_mode);
  kit::label("External display:");
  kit::enum_combo("external_display_mode", d.external_display.mode, EXTERNAL_DISPLAY_OPTIONS);
  kit::row([&] {
    kit::label("Ticker:");
    // The same `ticker_text` as on the Weekly content page, where it is edited in a box two rows
    // high. Both write the one draft string, so a change made in either place shows in the other.
    kit::text_field("ticker_text", d.ticker_text, {.width = 300.0f});
  });
}

}  // namespace halvoro::app::settings
