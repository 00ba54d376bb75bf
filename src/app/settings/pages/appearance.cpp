// The Appearance page, which the first-run wizard shows as its Appearance step too: the board's
// colour scheme, its language, the speed of the self-scrolling panels, and the logo and background
// pictures. Every control writes the draft at once.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/settings/editor/pictures.h"
#include "src/app/settings/kit/dark_text.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/picture_picker.h"

namespace halvoro::app::settings {

namespace {

using config::ThemePreset;

constexpr kit::Rgb WHITE{255, 255, 255};
constexpr kit::Rgb SELECTED_OUTLINE{235, 190, 62};

struct ThemeButton {
  ThemePreset theme;
  std::string_view text;
  kit::Rgb fill;
  kit::Rgb text_color;
};

// Previews of each scheme on its button; the board's own colours are the renderer's.
constexpr std::array<ThemeButton, 6> THEME_BUTTONS{{
    {ThemePreset::heritage, "Heritage", {188, 145, 58}, kit::palette::DARK_BROWN},
    {ThemePreset::classic_dark, "Classic dark", {55, 58, 62}, WHITE},
    {ThemePreset::steel_blue, "Steel blue", {55, 91, 125}, WHITE},
    {ThemePreset::forest, "Forest", {48, 91, 65}, WHITE},
    {ThemePreset::high_contrast, "High contrast", {0, 0, 0}, WHITE},
    {ThemePreset::paper_light, "Paper light", {222, 213, 190}, kit::palette::DARK_BROWN},
}};

constexpr std::array<std::string_view, 2> LANGUAGES{"Hebrew", "English"};

void color_scheme_body(config::ThemePreset& theme) {
  kit::wrap_row([&] {
    for (const ThemeButton& b : THEME_BUTTONS) {
      const bool selected = theme == b.theme;
      const std::string text = selected ? std::string(b.text) + "  selected" : std::string(b.text);
      const kit::ButtonStyle style{.fill = b.fill,
                                   .text = b.text_color,
                                   .border = SELECTED_OUTLINE,
                                   .border_width = selected ? 3.0f : 1.0f,
                                   .min_size = ImVec2(132, 44)};
      if (kit::button(text, style, {.id = "theme/" + std::string(b.text)})) theme = b.theme;
    }
  });
}

void text_body(config::UiConfig& ui) {
  kit::wrap_row([&] {
    kit::label("Display language");
    {
      kit::DarkText dark;
      std::size_t selected = ui.language == config::DisplayLanguage::english ? 1 : 0;
      if (kit::combo("display_language", selected, LANGUAGES))
        ui.language = selected == 1 ? config::DisplayLanguage::english : config::DisplayLanguage::hebrew;
    }
    kit::separator();
    kit::label("Scroll speed");
    // The slider offers 0.1 to 2.0, but a stored value up to 3.0 is valid (and reachable in the UI
    // section): the slider shows it as stored (its knob at the end) and writes only what the owner
    // sets with it.
    auto& speed = ui.scroll_speed_multiplier;
    float shown = kit::clamp_to_range(speed, config::SCROLL_SPEED_MIN, config::SCROLL_SPEED_MAX);
    const float lo = 0.1f, hi = 2.0f;
    kit::DarkText dark;
    if (kit::detail::number_field("scroll_speed", ImGuiDataType_Float, &shown, &lo, &hi, false, true,
                                  {.decimals = 1, .width = 200.0f, .suffix = "x"}, kit::WidgetKind::slider))
      speed = shown;
  });
}

// One optional picture text edited in place; absent shows as an empty field.
void image_import_field(std::optional<std::string>& path) {
  if (!path) path.emplace();
  kit::DarkText dark;
  kit::text_field("path", *path, {.hint = "No image selected", .width = 360.0f});
  if (kit::button("Choose image")) warn_no_file_picker();
  if (kit::button("Clear")) path.reset();
}

void image_block(std::string_view scope, std::string_view title, std::string_view hint,
                 std::optional<std::string>& path) {
  kit::IdScope id(scope);
  kit::strong_label(title);
  kit::label(hint, {.size = SMALL_TEXT_SIZE});
  kit::wrap_row([&] { image_import_field(path); });
  // An empty text is no picture; a text of blanks is kept as typed.
  if (path && path->empty()) path.reset();
  kit::vertical_space(8);
}

}  // namespace

void appearance_section(PageEnv& env) {
  auto& draft = env.editor.draft;
  kit::IdScope scope("appearance");
  kit::page_heading("Appearance", "Choose a consistent look for the board. Changes apply after saving.");
  kit::owner_card("Color scheme", [&] { color_scheme_body(draft.ui.theme); });
  kit::owner_card("Text", [&] { text_body(draft.ui); });
  kit::owner_card("Logo and background", [&] {
    image_block("owner_logo", "Logo", "Transparent PNG recommended. It appears in the ticker bar.",
                draft.branding.logo_image);
    image_block("owner_background", "Background", "Use a 16:9 image, ideally 1920 x 1080 pixels.",
                draft.branding.background_image);
  });
}

}  // namespace halvoro::app::settings
