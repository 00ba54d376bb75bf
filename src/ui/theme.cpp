/*
 * Supplies the board's fonts and applies the theme's background to the toolkit and to Dear ImGui.
 * A font preset becomes a set of definitions: embedded fonts are always registered, while a font
 * file is read, stamped and used only after a verdict that it can be drawn. A file that is refused
 * or still being checked leaves an embedded font in its place, so the definitions are usable in
 * every case. A caller may read the file beforehand and pass the result in, which spares the
 * second read.
 */
#include "src/ui/theme.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "src/base/file_io.h"
#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/ui/kit/font_verdicts.h"
#include "src/ui/kit/ui.h"

namespace halvoro::ui {

namespace {

// These keys name the entries of font_data and are repeated in the family lists, which find a font
// by the same string.
constexpr const char* NOTO = "noto_hebrew";
constexpr const char* DAVID_LIBRE = "david_libre";
constexpr const char* DAVID_LIBRE_BOLD = "david_libre_bold";
constexpr const char* DAVID_ORIGINAL = "david_original";
constexpr const char* CUSTOM = "custom_font";

// The font check reads the file again in its child, with its own cap.
static_assert(MAX_FONT_FILE_BYTES == kit::MAX_FONT_FILE_BYTES);

// Gives the system's message with its number; code 2 on Linux reads "No such file or directory (os
// error 2)".
std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// The bytes of a run-time font file once the font check has proved them drawable; otherwise why
// not. An unchecked file waited for in the background is `std::nullopt` with no reason.
struct Checked {
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  std::optional<std::string> refused;
};

Checked checked_font_file(const std::filesystem::path& path, FontCheck check) {
  // An earlier read counts only for the same path; for another one the file is read here.
  const bool read_before = check.read != nullptr && check.read->path == path;
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  if (read_before) {
    // A failed earlier read is final for this call: its error is passed on and the file is not
    // tried again.
    if (!check.read->bytes) return {nullptr, check.read->bytes.error().text};
    bytes = *check.read->bytes;
  } else {
    auto read = read_font_file(path);
    if (!read) return {nullptr, read.error().text};
    bytes = std::make_shared<const std::vector<unsigned char>>(std::move(*read));
  }
  // A caller without a verdict store gets one that lives for this call only, so the code below
  // needs no second path.
  kit::FontVerdicts call_only;
  kit::FontVerdicts& verdicts = check.verdicts ? *check.verdicts : call_only;
  kit::FontStamp stamp = read_before ? check.read->stamp : kit::stamp_font(path, *bytes, check.pixels_per_point);
  // A stamp from read_preset_font_file was made for 1 pixel per point. The real density must
  // replace it before the lookup, or the verdict would be sought for the wrong scale.
  stamp.pixels_per_point = check.pixels_per_point;
  auto verdict = verdicts.known(stamp);
  if (!verdict) {
    // Checking later makes sense only with the caller's store, since the local one is gone on
    // return and could not keep the answer. Without a store the check therefore runs at once, even
    // if wait is false.
    if (!check.wait && check.verdicts) {
      verdicts.check_later(stamp);
      return {};
    }
    verdict = verdicts.check_now(stamp);
  }
  if (!verdict->drawable) return {nullptr, verdict->reason};
  return {std::move(bytes), std::nullopt};
}

// Erasing first keeps the key from appearing twice, and Noto is appended as a fallback when the
// list lacks it. The list {A, B} with david_libre becomes {david_libre, A, B, noto_hebrew}. The
// key must not refer to an element of the list itself, because the erase would disturb it.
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
      // The limit is written out in this text, so it has to change together with
      // MAX_FONT_FILE_BYTES.
      case file_io::ReadError::Kind::too_large: return std::unexpected(FontFileError{"the file is larger than 32 MiB"});
      default: return std::unexpected(FontFileError{os_error_text(read.error().error)});
    }
  }
  return std::vector<unsigned char>(read->begin(), read->end());
}

std::optional<ReadFontFile> read_preset_font_file(const config::FontConfig& font, const std::filesystem::path& original_david) {
  std::filesystem::path path;
  if (font.preset == config::FontPreset::original_david) path = original_david;
  else if (font.preset == config::FontPreset::custom) path = std::string(unicode::trim(font.custom_path));
  // Presets with embedded fonts and a blank custom path need no file, which is not an error.
  if (path.empty()) return std::nullopt;
  ReadFontFile read{path, std::unexpected(FontFileError{}), {}};
  auto bytes = read_font_file(path);
  if (!bytes) {
    read.bytes = std::unexpected(bytes.error());
    return read;
  }
  // The stamp must be taken before the next line moves the bytes away. Its density of 1 is
  // provisional; checked_font_file puts in the real one.
  read.stamp = kit::stamp_font(path, *bytes, 1.0f);
  read.bytes = std::make_shared<const std::vector<unsigned char>>(std::move(*bytes));
  return read;
}

kit::FontDefinitions board_font_definitions(const config::FontConfig& font, const std::filesystem::path& original_david,
                                            FontCheck check) {
  using kit::EmbeddedFonts;
  // Starting from the toolkit's defaults keeps its own fonts in the lists behind the chosen one.
  kit::FontDefinitions defs = kit::FontDefinitions::toolkit_default();
  // Noto Sans Hebrew's Hebrew subset has no digits or Latin letters: its Latin subset is merged in.
  // The weather icons of the ticker come from Noto Emoji, merged behind it for those characters only.
  defs.font_data[NOTO] = kit::FontData{{EmbeddedFonts::noto_hebrew_hebrew(), EmbeddedFonts::noto_hebrew_latin(),
                                        EmbeddedFonts::noto_emoji_symbols().taking_only(weather_icon_chars())}};
  defs.font_data[DAVID_LIBRE] = kit::FontData{{EmbeddedFonts::david_libre_hebrew(), EmbeddedFonts::david_libre_latin()}};
  defs.font_data[DAVID_LIBRE_BOLD] =
      kit::FontData{{EmbeddedFonts::david_libre_bold_hebrew(), EmbeddedFonts::david_libre_bold_latin()}};

  // These values stay for the Noto preset, and also for a custom font that is blank, refused or
  // not yet checked.
  std::string primary = NOTO, bold = NOTO;
  switch (font.preset) {
    case config::FontPreset::noto_sans_hebrew: break;
    case config::FontPreset::david_libre:
      primary = DAVID_LIBRE;
      bold = DAVID_LIBRE_BOLD;
      break;
    case config::FontPreset::original_david:
      if (auto file = checked_font_file(original_david, check); file.bytes) {
        defs.font_data[DAVID_ORIGINAL] = kit::FontData{{kit::FontBlob::from_shared(std::move(file.bytes))}};
        // One file serves both weights, so bold text looks like normal text with this preset; the
        // same holds for a custom font.
        primary = bold = DAVID_ORIGINAL;
      } else {
        // Taken both for a refused file and for one still being checked, and without a log entry.
        primary = DAVID_LIBRE;
        bold = DAVID_LIBRE_BOLD;
      }
      break;
    case config::FontPreset::custom: {
      const std::string path(unicode::trim(font.custom_path));
      if (path.empty()) break;
      auto file = checked_font_file(path, check);
      if (file.bytes) {
        defs.font_data[CUSTOM] = kit::FontData{{kit::FontBlob::from_shared(std::move(file.bytes))}};
        primary = bold = CUSTOM;
      } else if (file.refused) {
        // Reached only with a reason; a check that is still pending gives none and so logs
        // nothing.
        log::warn(log::target::UI, "failed reading custom font " + path + ": " + *file.refused);
      }
      break;
    }
  }
  for (const char* family : {"proportional", "monospace"}) {
    auto it = defs.families.find(family);
    if (it != defs.families.end()) put_first(it->second, primary);
  }
  // The list is set as a whole, so bold text falls back to Noto alone and not to the toolkit's
  // fonts.
  defs.families[bold_family().name] = {bold, NOTO};
  return defs;
}

void install_fonts(kit::Context& ctx, const config::FontConfig& font, FontCheck check) {
  // The check was passed by value, so the caller's copy keeps its own density.
  check.pixels_per_point = ctx.fonts().pixels_per_point();
  ctx.fonts().set_definitions(board_font_definitions(font, ORIGINAL_DAVID_PATH, check));
}

void install_style(kit::Context& ctx, config::ThemePreset theme) {
  const kit::Color32 c = theme_colour(0, theme);
  // Begins with the current style, so settings not named here survive a change of theme.
  kit::Style style = ctx.style();
  style.dark_mode = theme != config::ThemePreset::paper_light;
  style.panel_fill = style.window_fill = c;
  // All widget states share the background colour, so hovering or pressing does not show in the
  // fill.
  style.noninteractive_fill = style.inactive_fill = style.hovered_fill = style.active_fill = c;
  style.item_spacing = {8, 5};
  ctx.set_style(style);

  // ImGui::GetStyle needs a current context; without one only the toolkit's style is set.
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiStyle& im = ImGui::GetStyle();
  // ImGui's default packed format has red in the lowest byte and alpha that is not premultiplied,
  // hence this conversion.
  const ImVec4 fill = ImGui::ColorConvertU32ToFloat4(c.to_straight_abgr());
  im.Colors[ImGuiCol_WindowBg] = fill;
  im.Colors[ImGuiCol_ChildBg] = fill;
  im.Colors[ImGuiCol_FrameBg] = fill;
  im.Colors[ImGuiCol_FrameBgHovered] = fill;
  im.Colors[ImGuiCol_FrameBgActive] = fill;
  // The same spacing as in the toolkit's style above; change both together.
  im.ItemSpacing = ImVec2(8, 5);
}

}  // namespace halvoro::ui
