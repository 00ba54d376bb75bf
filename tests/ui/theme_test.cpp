/*
 * Checks how a font preset becomes ordered lists of font keys, and how a theme becomes the colours
 * of the kit and of ImGui. The first tests call board_font_definitions on files in a temporary
 * directory and compare its families, its font data and the captured log. One of them hands it a
 * shared verdict store and polls that store until the check of a font has answered. The atlas test
 * installs fonts into a context and has to run headless frames before it measures, because baking
 * happens between frames. The last tests compare the installed style with the palette table and
 * check the table itself.
 */
#include "src/ui/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/base/log.h"
#include "src/base/unicode.h"
#include "src/ui/kit/font_verdicts.h"
#include "src/ui/kit/ui.h"
#include "support/temp_dir.h"
#include "ui/kit/damaged_fonts.h"
#include "ui/kit/headless.h"

namespace halvoro::ui {
namespace {

using config::FontPreset;
using Keys = std::vector<std::string>;

// One row of the table below. The key lists are compared whole, so both the order of the fallback
// fonts and their number count. A row without a warning demands that nothing at all is logged, not
// merely that no font warning is.
struct PresetCase {
  const char* name;
  FontPreset preset;
  std::string custom_path;  // "$" stands for the temporary directory
  std::string david;        // the file copied to David.ttf; empty: none
  Keys proportional, monospace, bold;
  std::optional<std::string> warning;  // starts the text after "failed reading custom font <path>: "
};

// Each row pairs a preset with the files it finds and gives the three families expected. A refused
// custom font must give the same families as the Noto preset, and a refused David.ttf the same as
// David Libre; only the custom font may log a warning.
TEST(InstallFonts, FamiliesFollowThePreset) {
  halvoro::testing::TempDir dir;
  // Only a path at this point: the loop below puts a file there for the rows that name one.
  const auto david = dir / "David.ttf";
  dir.write("notes.txt", "plainly not a font");
  std::filesystem::create_directory(dir / "folder");
  {
    // Larger than the limit without writing the bytes.
    std::ofstream(dir / "huge.ttf").put('x');
    // One byte past the limit, so the row also pins where the limit lies.
    std::filesystem::resize_file(dir / "huge.ttf", MAX_FONT_FILE_BYTES + 1);
  }
  // Both fonts are read from the system's font directory, so the machine running the test must
  // have them installed. Without DejaVu, for one, copy_file throws in the row where David.ttf is
  // present.
  const std::string hack = "/usr/share/fonts/truetype/hack/Hack-Regular.ttf";
  // A font with Hebrew, Latin letters and digits; Hack opens but has no Hebrew.
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The size is passed along because font data holds zero bytes, at which a string built from the
  // pointer alone would end.
  dir.write("noto-hebrew-only.woff2", std::string(reinterpret_cast<const char*>(kit::EmbeddedFonts::noto_hebrew_hebrew().data),
                                                   kit::EmbeddedFonts::noto_hebrew_hebrew().size));
  // Its character map promises every letter; the outlines behind it are gone.
  const std::string damaged = dir.write("damaged.ttf", halvoro::testing::outlines_inverted(halvoro::testing::read_file(dejavu))).string();

  // The counts in the warnings follow from the characters demanded. U+05D0 to U+05EA are 27 Hebrew
  // letters, all absent from Hack; 26 small letters, 26 capitals and 10 digits make the 62 absent
  // from the Hebrew-only file. There the first one reported is U+0061, although digits and
  // capitals have lower code points, so "first" means first in the order of checking, not the
  // lowest. Changing the demanded set or its order changes these texts.
  const std::vector<PresetCase> cases = {
      {"noto", FontPreset::noto_sans_hebrew, "", "", {"noto_hebrew", "ubuntu"}, {"noto_hebrew", "hack", "ubuntu"},
       {"noto_hebrew", "noto_hebrew"}, std::nullopt},
      {"david libre", FontPreset::david_libre, "", "", {"david_libre", "ubuntu", "noto_hebrew"},
       {"david_libre", "hack", "ubuntu", "noto_hebrew"}, {"david_libre_bold", "noto_hebrew"}, std::nullopt},
      {"original david missing", FontPreset::original_david, "", "", {"david_libre", "ubuntu", "noto_hebrew"},
       {"david_libre", "hack", "ubuntu", "noto_hebrew"}, {"david_libre_bold", "noto_hebrew"}, std::nullopt},
      {"original david present", FontPreset::original_david, "", dejavu, {"david_original", "ubuntu", "noto_hebrew"},
       {"david_original", "hack", "ubuntu", "noto_hebrew"}, {"david_original", "noto_hebrew"}, std::nullopt},
      {"custom blank", FontPreset::custom, " \t ", "", {"noto_hebrew", "ubuntu"}, {"noto_hebrew", "hack", "ubuntu"},
       {"noto_hebrew", "noto_hebrew"}, std::nullopt},
      {"custom font", FontPreset::custom, "  " + dejavu + " ", "", {"custom_font", "ubuntu", "noto_hebrew"},
       {"custom_font", "hack", "ubuntu", "noto_hebrew"}, {"custom_font", "noto_hebrew"}, std::nullopt},
      // Fonts that open but lack what the board draws: refused like a missing one.
      {"custom font without Hebrew", FontPreset::custom, hack, "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"},
       "not a usable font file (it lacks 27 of the Hebrew letters, Latin letters and digits, the first U+05D0)"},
      {"custom font without Latin", FontPreset::custom, "$/noto-hebrew-only.woff2", "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"},
       "not a usable font file (it lacks 62 of the Hebrew letters, Latin letters and digits, the first U+0061)"},
      {"custom missing", FontPreset::custom, " $/missing.ttf ", "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"},
       "No such file or directory (os error 2)"},
      {"custom not a font", FontPreset::custom, "$/notes.txt", "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"}, "not a usable font file"},
      {"custom folder", FontPreset::custom, "$/folder", "", {"noto_hebrew", "ubuntu"}, {"noto_hebrew", "hack", "ubuntu"},
       {"noto_hebrew", "noto_hebrew"}, "not a regular file"},
      {"custom too large", FontPreset::custom, "$/huge.ttf", "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"}, "the file is larger than 32 MiB"},
      {"custom damaged", FontPreset::custom, "$/damaged.ttf", "", {"noto_hebrew", "ubuntu"},
       {"noto_hebrew", "hack", "ubuntu"}, {"noto_hebrew", "noto_hebrew"}, "not a usable font file (U+"},
      // David.ttf is checked like a custom font, and refused as silently as a missing one.
      {"original david damaged", FontPreset::original_david, "", damaged, {"david_libre", "ubuntu", "noto_hebrew"},
       {"david_libre", "hack", "ubuntu", "noto_hebrew"}, {"david_libre_bold", "noto_hebrew"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The file of the previous row has to go first: copy_file throws when its target exists, and a
    // leftover would turn a row without David.ttf into one with it. Removing a file that isn't
    // there is no error.
    std::filesystem::remove(david);
    if (!c.david.empty()) std::filesystem::copy_file(c.david, david);
    std::string path = c.custom_path;
    // Spaces around the path are kept, so " $/missing.ttf " reaches the code under test still
    // padded and the trimming is tested too.
    if (auto at = path.find('$'); at != std::string::npos) path.replace(at, 1, dir.path().string());

    // A new sink for each row, set up before the call, so that events of earlier rows don't count.
    log::CaptureSink sink;
    const kit::FontDefinitions defs = board_font_definitions({c.preset, path}, david);
    EXPECT_EQ(defs.families.at("proportional"), c.proportional) << c.name;
    EXPECT_EQ(defs.families.at("monospace"), c.monospace) << c.name;
    EXPECT_EQ(defs.families.at("bold"), c.bold) << c.name;
    for (const auto& [family, keys] : defs.families) {
      // A key listed in a family without font data behind it would name a font that can't be
      // loaded.
      for (const auto& key : keys) EXPECT_TRUE(defs.font_data.contains(key)) << c.name << ": " << key;
    }
    const auto events = sink.events();
    if (c.warning) {
      // An assertion rather than an expectation, since events[0] is read next; a failure here ends
      // the test and leaves the later rows unchecked.
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_EQ(events[0].level, log::Level::Warn);
      EXPECT_EQ(events[0].target, "halvoro::ui");
      const std::string trimmed(unicode::trim(path));
      // Only the start is compared, so a row may stop where the details begin, as "not a usable
      // font file (U+" does before the code point.
      EXPECT_TRUE(events[0].message.starts_with("failed reading custom font " + trimmed + ": " + *c.warning))
          << c.name << ": " << events[0].message;
    } else {
      EXPECT_TRUE(events.empty()) << c.name;
    }
  }
}

// Here the file exists but isn't a font, and the refusal must also leave no david_original entry
// in the font data.
TEST(InstallFonts, OriginalDavidThatIsNoFontFallsBackToDavidLibreSilently) {
  halvoro::testing::TempDir dir;
  const auto david = dir.write("David.ttf", "not a font at all");
  log::CaptureSink sink;
  const kit::FontDefinitions defs = board_font_definitions({FontPreset::original_david, ""}, david);
  EXPECT_EQ(defs.families.at("proportional"), (Keys{"david_libre", "ubuntu", "noto_hebrew"}));
  EXPECT_EQ(defs.families.at("bold"), (Keys{"david_libre_bold", "noto_hebrew"}));
  EXPECT_FALSE(defs.font_data.contains("david_original"));
  EXPECT_TRUE(sink.events().empty());
}

// Follows one custom font through three installs: the first before its verdict, which must fall
// back quietly, and two after it, which must agree with each other and start no further check.
TEST(InstallFonts, AFontCheckedInTheBackgroundIsTakenOnceItsVerdictIsIn) {
  halvoro::testing::TempDir dir;
  const std::string real = halvoro::testing::read_file(halvoro::testing::REAL_FONT);
  struct Case {
    const char* name;
    std::string bytes;
    std::string primary;  // once the verdict is in
    bool warns;
  };
  const std::vector<Case> cases = {
      {"good", real, "custom_font", false},
      {"damaged", halvoro::testing::outlines_inverted(real), "noto_hebrew", true},
  };
  // Shared by both cases, which stay apart through their different files. It is declared after the
  // directory and so destroyed before it, while the folder of its verdict file still exists.
  kit::FontVerdicts verdicts({dir / kit::FONT_VERDICTS_FILE});
  // Holds a pointer to the store, which therefore has to outlive it.
  const FontCheck later{&verdicts, false};
  for (const auto& c : cases) {
    const std::string path = dir.write(std::string(c.name) + ".ttf", c.bytes).string();
    log::CaptureSink sink;
    // Until the check answers, the bundled fonts draw and nothing is said.
    EXPECT_EQ(board_font_definitions({FontPreset::custom, path}, dir / "David.ttf", later).families.at("proportional").front(),
              "noto_hebrew")
        << c.name;
    EXPECT_TRUE(sink.events().empty()) << c.name;
    bool collected = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Collecting comes first in the condition, so an answer that arrives just as the deadline
    // passes still counts. The deadline keeps a check that never answers from hanging the test.
    while (!(collected = verdicts.collect()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(collected) << c.name;
    // Installed again, the verdict decides; asked again, it is known without a check.
    for (int again = 0; again < 2; ++again) {
      const auto defs = board_font_definitions({FontPreset::custom, path}, dir / "David.ttf", later);
      EXPECT_EQ(defs.families.at("proportional").front(), c.primary) << c.name;
      // Shows that the verdict was reused: had either install asked for a new check, one could
      // still be running here.
      EXPECT_FALSE(verdicts.checking()) << c.name;
    }
    const auto events = sink.events();
    // The sink has been open since before the first install. A damaged font gives no event then
    // and one for each of the two installs after the verdict, hence 2; a good font gives none.
    ASSERT_EQ(events.size(), c.warns ? 2u : 0u) << c.name;
    for (const auto& e : events) {
      EXPECT_TRUE(e.message.starts_with("failed reading custom font " + path + ": not a usable font file (")) << e.message;
    }
  }
}

// Which font drew a character, told apart by the advance of that character at one size.
float advance_of(const kit::Context& ctx, const kit::FontFamily& family, char32_t c) {
  return ctx.fonts().resolve(kit::FontId{20, family}).advance(c);
}

// Goes through real baking: first that the needed glyphs exist in each family, then that changing
// the preset changes which font draws.
TEST(InstallFonts, BakesAnAtlasWhereThePresetDrawsFirst) {
  kit::testing::HeadlessImGui imgui;
  kit::Context ctx;
  for (FontPreset preset : {FontPreset::noto_sans_hebrew, FontPreset::david_libre}) {
    install_fonts(ctx, {preset, ""});
    // The result is dropped because only the request matters: it makes size 20 known during a
    // frame, so that it can be baked before the next.
    imgui.frame(ctx, [&] { (void)ctx.fonts().resolve(kit::FontId{20, bold_family()}); });
    imgui.frame(ctx, [] {});  // the size asked for above is baked between the frames
    ASSERT_FALSE(ctx.fonts().needs_rebuild());
    for (const auto& family : {kit::FontFamily::proportional(), kit::FontFamily::monospace(), bold_family()}) {
      const ImFont* font = ctx.fonts().resolve(kit::FontId{20, family}).font;
      ASSERT_NE(font, nullptr);
      // Hebrew letters, digits and Latin letters are all there, in the bold family too.
      for (ImWchar c : {ImWchar(0x05D0), ImWchar('7'), ImWchar('A'), ImWchar(0x2026)}) {
        // The lookup without fallback returns null for an absent glyph; the ordinary one would
        // return a substitute and hide the gap.
        EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << family.name << " U+" << std::hex << c;
      }
    }
  }
  // Preset fonts come first: David Libre's letters differ from Noto's.
  install_fonts(ctx, {FontPreset::noto_sans_hebrew, ""});
  imgui.frame(ctx, [] {});
  // Kept as plain numbers because the next install replaces the fonts they were measured from.
  // Both measurements use size 20, so a difference can come only from the font.
  const float noto_a = advance_of(ctx, kit::FontFamily::proportional(), U'W');
  const float noto_alef = advance_of(ctx, kit::FontFamily::proportional(), U'\u05D0');
  install_fonts(ctx, {FontPreset::david_libre, ""});
  imgui.frame(ctx, [] {});
  EXPECT_NE(advance_of(ctx, kit::FontFamily::proportional(), U'W'), noto_a);
  EXPECT_NE(advance_of(ctx, kit::FontFamily::proportional(), U'\u05D0'), noto_alef);
}

// Casting the index to a theme relies on the enumerators running from 0 in the same order as the
// palette's columns.
TEST(InstallStyle, FollowsTheTheme) {
  kit::testing::HeadlessImGui imgui;
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    const auto theme = static_cast<config::ThemePreset>(t);
    kit::Context ctx;
    install_style(ctx, theme);
    const kit::Style& style = ctx.style();
    EXPECT_EQ(style.dark_mode, theme != config::ThemePreset::paper_light) << t;
    // All six fills must be the palette's role 0, so panels, windows and widgets share one
    // background in every state.
    for (kit::Color32 fill : {style.panel_fill, style.window_fill, style.noninteractive_fill, style.inactive_fill,
                              style.hovered_fill, style.active_fill}) {
      EXPECT_EQ(fill, THEME_PALETTES[0][t]) << t;
    }
    EXPECT_EQ(style.item_spacing, (kit::Vec2{8, 5}));
    // The style has to reach ImGui's own global style as well as the context. GetColorU32
    // multiplies in the style's alpha, so this equality also needs that alpha to be 1.
    EXPECT_EQ(ImGui::GetColorU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), THEME_PALETTES[0][t].to_straight_abgr());
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 5.0f);
  }
  kit::Context light;
  install_style(light, config::ThemePreset::paper_light);
  // A literal colour, because the loop above compares with the palette table and would go along
  // with any change made there.
  EXPECT_EQ(light.style().panel_fill, kit::Color32::rgb(231, 227, 217));
}

// The first index is the role, the second the theme. The comparison works both ways: roles 9 and
// 10 must be equal for every theme but 0, and must differ for theme 0.
TEST(ThemePalettes, AccentAndNextRowShareAColourOutsideHeritage) {
  for (std::size_t t = 0; t < THEME_COUNT; ++t) {
    EXPECT_EQ(THEME_PALETTES[9][t] == THEME_PALETTES[10][t], t != 0) << t;
    for (std::size_t role = 0; role < PALETTE_ROLES; ++role) EXPECT_EQ(THEME_PALETTES[role][t].a, 255);
  }
}

}  // namespace
}  // namespace halvoro::ui
