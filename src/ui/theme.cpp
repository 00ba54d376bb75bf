#include "src/ui/theme.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/ui/kit/ui.h"

namespace halvoro::ui {

namespace {

constexpr const char* NOTO = "noto_hebrew";
constexpr const char* DAVID_LIBRE = "david_libre";
constexpr const char* DAVID_LIBRE_BOLD = "david_libre_bold";
constexpr const char* DAVID_ORIGINAL = "david_original";
constexpr const char* CUSTOM = "custom_font";

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// Whether FreeType opens the bytes as a font with glyphs.
std::optional<std::string> font_problem(const std::vector<unsigned char>& bytes) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return "the font library could not start";
  FT_Face face = nullptr;
  const FT_Error err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
  std::optional<std::string> problem;
  if (err != 0) {
    problem = "not a usable font file (FreeType error " + std::to_string(err) + ")";
  } else if (face->num_glyphs <= 0) {
    problem = "not a usable font file (no glyphs)";
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return problem;
}

// A font the board draws with must hold every Hebrew letter, the Latin letters and the digits: a
// damaged or unrelated file that FreeType still opens would otherwise draw the board as boxes.
std::optional<std::string> missing_board_glyphs(const std::vector<unsigned char>& bytes) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return "the font library could not start";
  FT_Face face = nullptr;
  std::optional<std::string> problem;
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    problem = "not a usable font file";
  } else {
    std::vector<char32_t> needed;
    for (char32_t c = U'\u05D0'; c <= U'\u05EA'; ++c) needed.push_back(c);
    for (char32_t c = U'a'; c <= U'z'; ++c) needed.push_back(c);
    for (char32_t c = U'A'; c <= U'Z'; ++c) needed.push_back(c);
    for (char32_t c = U'0'; c <= U'9'; ++c) needed.push_back(c);
    std::size_t missing = 0;
    char32_t first = 0;
    for (char32_t c : needed) {
      if (FT_Get_Char_Index(face, c) != 0) continue;
      if (missing++ == 0) first = c;
    }
    if (missing > 0) {
      problem = fmt::format("not a usable font file (it lacks {} of the Hebrew letters, Latin letters and digits, "
                            "the first U+{:04X})",
                            missing, static_cast<std::uint32_t>(first));
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return problem;
}

void put_first(std::vector<std::string>& list, const std::string& key) {
  std::erase(list, key);
  list.insert(list.begin(), key);
  if (std::find(list.begin(), list.end(), NOTO) == list.end()) list.emplace_back(NOTO);
}

}  // namespace

std::expected<std::vector<unsigned char>, FontFileError> read_font_file(const std::filesystem::path& path) {
  auto read = file_io::read_regular(path, MAX_FONT_FILE_BYTES);
  if (!read) {
    switch (read.error().kind) {
      case file_io::ReadError::Kind::not_regular: return std::unexpected(FontFileError{"not a regular file"});
      case file_io::ReadError::Kind::too_large: return std::unexpected(FontFileError{"the file is larger than 32 MiB"});
      default: return std::unexpected(FontFileError{os_error_text(read.error().error)});
    }
  }
  std::vector<unsigned char> bytes(read->begin(), read->end());
  if (auto problem = font_problem(bytes)) return std::unexpected(FontFileError{*problem});
  return bytes;
}

kit::FontDefinitions board_font_definitions(const config::FontConfig& font, const std::filesystem::path& original_david) {
  using kit::EmbeddedFonts;
  kit::FontDefinitions defs = kit::FontDefinitions::toolkit_default();
  // Noto Sans Hebrew's Hebrew subset has no digits or Latin letters: its Latin subset is merged in.
  // The weather icons of the ticker come from Noto Emoji, merged behind it for those characters only.
  defs.font_data[NOTO] = kit::FontData{{EmbeddedFonts::noto_hebrew_hebrew(), EmbeddedFonts::noto_hebrew_latin(),
                                        EmbeddedFonts::noto_emoji_symbols().taking_only(weather_icon_chars())}};
  defs.font_data[DAVID_LIBRE] = kit::FontData{{EmbeddedFonts::david_libre_hebrew(), EmbeddedFonts::david_libre_latin()}};
  defs.font_data[DAVID_LIBRE_BOLD] =
      kit::FontData{{EmbeddedFonts::david_libre_bold_hebrew(), EmbeddedFonts::david_libre_bold_latin()}};

  std::string primary = NOTO, bold = NOTO;
  switch (font.preset) {
    case config::FontPreset::noto_sans_hebrew: break;
    case config::FontPreset::david_libre:
      primary = DAVID_LIBRE;
      bold = DAVID_LIBRE_BOLD;
      break;
    case config::FontPreset::original_david:
      if (auto bytes = read_font_file(original_david)) {
        defs.font_data[DAVID_ORIGINAL] = kit::FontData{{kit::FontBlob::from_bytes(std::move(*bytes))}};
        primary = bold = DAVID_ORIGINAL;
      } else {
        primary = DAVID_LIBRE;
        bold = DAVID_LIBRE_BOLD;
      }
      break;
    case config::FontPreset::custom: {
      const std::string path(unicode::trim(font.custom_path));
      if (path.empty()) break;
      auto bytes = read_font_file(path);
      if (bytes) {
        if (auto problem = missing_board_glyphs(*bytes)) bytes = std::unexpected(FontFileError{*problem});
      }
      if (bytes) {
        defs.font_data[CUSTOM] = kit::FontData{{kit::FontBlob::from_bytes(std::move(*bytes))}};
        primary = bold = CUSTOM;
      } else {
        log::warn(log::target::UI, "failed reading custom font " + path + ": " + bytes.error().text);
      }
      break;
    }
  }
  for (const char* family : {"proportional", "monospace"}) {
    auto it = defs.families.find(family);
    if (it != defs.families.end()) put_first(it->second, primary);
  }
  defs.families[bold_family().name] = {bold, NOTO};
  return defs;
}

void install_fonts(kit::Context& ctx, const config::FontConfig& font) {
  ctx.fonts().set_definitions(board_font_definitions(font));
}

void install_style(kit::Context& ctx, config::ThemePreset theme) {
  const kit::Color32 c = theme_colour(0, theme);
  kit::Style style = ctx.style();
  style.dark_mode = theme != config::ThemePreset::paper_light;
  style.panel_fill = style.window_fill = c;
  style.noninteractive_fill = style.inactive_fill = style.hovered_fill = style.active_fill = c;
  style.item_spacing = {8, 5};
  ctx.set_style(style);

  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiStyle& im = ImGui::GetStyle();
  const ImVec4 fill = ImGui::ColorConvertU32ToFloat4(c.to_straight_abgr());
  im.Colors[ImGuiCol_WindowBg] = fill;
  im.Colors[ImGuiCol_ChildBg] = fill;
  im.Colors[ImGuiCol_FrameBg] = fill;
  im.Colors[ImGuiCol_FrameBgHovered] = fill;
  im.Colors[ImGuiCol_FrameBgActive] = fill;
  im.ItemSpacing = ImVec2(8, 5);
}

}  // namespace halvoro::ui
