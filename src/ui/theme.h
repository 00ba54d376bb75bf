#pragma once
// The board's look: the palette of each theme, the fonts by preset and the toolkit style.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/config/app_config.h"
#include "src/config/enums.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/font_verdicts.h"
#include "src/ui/kit/fonts.h"

namespace halvoro::ui::kit {
class Context;
}

namespace halvoro::ui {

inline constexpr std::size_t PALETTE_ROLES = 13;
inline constexpr std::size_t THEME_COUNT = 6;

// [role][theme], themes in the order of `config::ThemePreset`.
inline constexpr std::array<std::array<kit::Color32, THEME_COUNT>, PALETTE_ROLES> THEME_PALETTES = {{
    // heritage, classic_dark, steel_blue, forest, high_contrast, paper_light
    {{{119, 113, 100, 255}, {8, 18, 22, 255}, {10, 16, 24, 255}, {12, 18, 14, 255}, {0, 0, 0, 255}, {231, 227, 217, 255}}},
    {{{35, 25, 17, 255}, {17, 31, 37, 255}, {18, 28, 44, 255}, {18, 28, 22, 255}, {12, 12, 12, 255}, {255, 252, 245, 255}}},
    {{{174, 169, 156, 255}, {45, 70, 78, 255}, {120, 140, 160, 255}, {130, 150, 135, 255}, {255, 255, 255, 255}, {195, 185, 168, 255}}},
    {{{218, 215, 204, 255}, {24, 61, 70, 255}, {210, 220, 230, 255}, {220, 226, 220, 255}, {255, 255, 255, 255}, {36, 57, 63, 255}}},
    {{{24, 19, 14, 255}, {244, 241, 228, 255}, {10, 16, 24, 255}, {12, 18, 14, 255}, {0, 0, 0, 255}, {255, 250, 238, 255}}},
    {{{35, 25, 17, 255}, {12, 42, 51, 255}, {13, 45, 72, 255}, {25, 64, 43, 255}, {0, 0, 0, 255}, {26, 48, 55, 255}}},
    {{{250, 247, 239, 255}, {250, 247, 236, 255}, {244, 249, 255, 255}, {245, 249, 240, 255}, {255, 255, 255, 255}, {255, 251, 240, 255}}},
    {{{250, 247, 239, 255}, {239, 240, 234, 255}, {235, 245, 255, 255}, {238, 244, 238, 255}, {255, 255, 255, 255}, {31, 39, 40, 255}}},
    {{{210, 204, 192, 255}, {170, 187, 187, 255}, {185, 200, 214, 255}, {190, 200, 190, 255}, {220, 220, 220, 255}, {99, 105, 100, 255}}},
    {{{226, 183, 105, 255}, {242, 183, 73, 255}, {255, 215, 90, 255}, {240, 220, 60, 255}, {255, 230, 80, 255}, {178, 105, 25, 255}}},
    {{{52, 37, 23, 255}, {242, 183, 73, 255}, {255, 215, 90, 255}, {240, 220, 60, 255}, {255, 230, 80, 255}, {178, 105, 25, 255}}},
    {{{236, 224, 195, 255}, {49, 65, 55, 255}, {42, 59, 76, 255}, {46, 67, 49, 255}, {60, 60, 60, 255}, {247, 232, 199, 255}}},
    {{{35, 25, 17, 255}, {7, 27, 33, 255}, {8, 12, 18, 255}, {10, 14, 11, 255}, {0, 0, 0, 255}, {27, 47, 53, 255}}},
}};

inline kit::Color32 theme_colour(std::size_t role, config::ThemePreset theme) {
  return THEME_PALETTES[role][static_cast<std::size_t>(theme)];
}

// The family of the board's bold runs.
inline kit::FontFamily bold_family() { return kit::FontFamily::named("bold"); }

// Where the `original_david` preset reads its font, relative to the working directory.
inline constexpr const char* ORIGINAL_DAVID_PATH = "assets/fonts/David.ttf";
// Font files read at run time larger than this are refused.
inline constexpr std::size_t MAX_FONT_FILE_BYTES = 32u << 20;

// The icons the weather line of the ticker begins its parts with (thunder, snow, rain, fog, cloud,
// sun, wind, sun behind cloud): the only characters the board takes from its emoji font.
inline constexpr char32_t WEATHER_ICON_CHARS[] = {U'\u26A1', U'\u2744', U'\u2614',     U'\U0001F32B',
                                                  U'\u2601', U'\u2600', U'\U0001F32C', U'\u26C5'};
inline std::vector<char32_t> weather_icon_chars() { return {std::begin(WEATHER_ICON_CHARS), std::end(WEATHER_ICON_CHARS)}; }

// Reads a font file given at run time: a regular file of at most 32 MiB. Whether it is a font the
// board can draw is the font check's to say. The error text says what is wrong.
struct FontFileError {
  std::string text;
};
std::expected<std::vector<unsigned char>, FontFileError> read_font_file(const std::filesystem::path& path);

// The run-time font file of a preset (original_david's, or the custom path), read and stamped
// beside the frame, so that installing the fonts then reads nothing on the frame's thread.
struct ReadFontFile {
  std::filesystem::path path;
  std::expected<std::shared_ptr<const std::vector<unsigned char>>, FontFileError> bytes;
  kit::FontStamp stamp;  // of the bytes, when they were read
};
// None for a preset that reads no file (or a custom path that is blank).
std::optional<ReadFontFile> read_preset_font_file(const config::FontConfig& font,
                                                  const std::filesystem::path& original_david = ORIGINAL_DAVID_PATH);

// How a font file read at run time is proved drawable before it is used (kit/font_probe.h).
struct FontCheck {
  kit::FontVerdicts* verdicts = nullptr;  // the verdicts kept so far; none: a check for this call only
  // Whether an unchecked file is checked now, waiting for the child up to its time limit; else it
  // is checked in the background and the bundled fonts draw until `verdicts` collects its verdict.
  bool wait = true;
  float pixels_per_point = 1.0f;  // the density the atlas is baked at
  // The file as read beforehand; a file of another path is read now.
  const ReadFontFile* read = nullptr;
};

// The font set for a preset (the toolkit's own fonts stay, the board's are added and put first).
kit::FontDefinitions board_font_definitions(const config::FontConfig& font,
                                            const std::filesystem::path& original_david = ORIGINAL_DAVID_PATH,
                                            FontCheck check = {});

// Installs the board's fonts into the toolkit; the atlas is rebuilt before the next frame. The
// check's density is the toolkit's own.
void install_fonts(kit::Context& ctx, const config::FontConfig& font, FontCheck check = {});
// Adapts the toolkit's style (and Dear ImGui's, when a context exists) to the theme.
void install_style(kit::Context& ctx, config::ThemePreset theme);



}  // namespace halvoro::ui
