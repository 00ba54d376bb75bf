// The Advanced page's Branding section: the background picture and its opacity, and the logo of
// the ticker bar with its opacity, height and position, with pick lists of the pictures shipped in
// the asset folders.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/settings/editor/pictures.h"
#include "src/app/settings/kit/kit.h"
#include "src/app/settings/pages/pages.h"
#include "src/app/settings/pages/picture_picker.h"

namespace halvoro::app::settings {

namespace {

constexpr std::array<std::string_view, 3> LOGO_POSITIONS{"Left", "Center", "Right"};

// One labelled row over an optional picture text; an empty text is stored as none.
void image_path_row(std::string_view id, std::string_view label, std::optional<std::string>& path) {
  kit::IdScope scope(id);
  kit::row([&] {
    kit::label(label);
    if (!path) path.emplace();
    kit::text_field("path", *path, {.width = 300.0f});
    if (kit::button("Browse…")) warn_no_file_picker();
    if (kit::button("Clear")) path.reset();
  });
  if (path && path->empty()) path.reset();
}

// The pick list of one asset folder, or the tip to fill that folder.
void asset_picker(std::string_view id, std::string_view folder, std::optional<std::string>& path) {
  const auto files = list_asset_files(folder);
  if (files.empty()) {
    kit::label("Tip: put images in " + std::string(folder) + "/ to pick them from a list.");
    return;
  }
  if (const auto chosen = picture_picker(id, "Pick from " + std::string(folder) + "…", files)) path = files[*chosen];
}

// The field shows as many decimals as its drag speed moves.
void number_row(std::string_view label, std::string_view id, float& value, float lo, float hi, float speed,
                int decimals) {
  kit::row([&] {
    kit::label(label);
    kit::drag_number(id, value, lo, hi, {.speed = speed, .decimals = decimals});
  });
}

}  // namespace

void branding_section(OwnerCenterEnv& env) {
  auto& b = env.editor.draft.branding;
  kit::label("Background is stretched to fill the screen. Recommended: 1920x1080 (or 3840x2160).");
  image_path_row("background_image", "Background image:", b.background_image);
  asset_picker("bg_assets", "assets/backgrounds", b.background_image);
  number_row("BG opacity:", "background_opacity", b.background_opacity, 0.0f, 1.0f, 0.01f, 2);
  kit::vertical_space(8);
  kit::label("Logo is drawn on the ticker bar. Recommended: transparent PNG; height ~22px.");
  image_path_row("logo_image", "Logo image:", b.logo_image);
  asset_picker("logo_assets", "assets/logos", b.logo_image);
  number_row("Logo opacity:", "logo_opacity", b.logo_opacity, 0.0f, 1.0f, 0.01f, 2);
  number_row("Logo height:", "logo_height", b.logo_height, 8.0f, 64.0f, 1.0f, 0);
  std::size_t selected = static_cast<std::size_t>(b.logo_position);
  if (kit::combo("logo_pos", selected, LOGO_POSITIONS) && selected < LOGO_POSITIONS.size())
    b.logo_position = static_cast<config::LogoPosition>(selected);
}

}  // namespace halvoro::app::settings
