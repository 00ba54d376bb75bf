// The ui, font, external-display and content readers in the four forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/readers/reader_test_support.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

// Runs tables of small documents through the TOML and JSON readers and compares the outcome with
// an expected configuration or an exact error message. A read row names a change to an AppConfig,
// or nullptr where the defaults should come back unchanged, and a fail row gives the message. The
// sections covered are ui with its nested font, external display and content, each as a keyed
// table and as a positional array. The two formats differ on surplus array elements: TOML ignores
// them and JSON rejects them.
TEST(DisplayReaders, TomlForms) {
  // Rows state only what differs from the defaults, so a key the document leaves out is checked as
  // well. A date-time given for a whole section counts as a table without known keys and yields
  // the defaults. The value -1e39 fits a double but not a float, whose limit is about 3.4e38, so
  // it narrows to minus infinity instead of failing.
  const ReadCase cases[] = {
      {"content with one switch", "[content]\nshow_daily_thought_panel = true\n",
       [](AppConfig& c) { c.content.show_daily_thought_panel = true; }},
      {"an empty content table keeps the switches true, false, false", "[content]\n", nullptr},
      {"an empty content array", "content = []\n", nullptr},
      {"content array: the 14th element is ignored",
       "content = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", false, true, true, [\"x\", \"\"], \" s \", 99]\n",
       [](AppConfig& c) {
         // Array elements fill the fields in declaration order: eight texts, three switches, the
         // list and one last text make 13. The 99 in fourteenth place would be the wrong type for
         // a text, yet it causes no error because it is surplus.
         c.content = {"a", "b", "c", "d", "e", "f", "g", "h", false, true, true, {"x", ""}, " s "};
       }},
      {"texts are stored unchanged", "[content]\nyom_chabad_he = \"  \"\nmispalelim_he = []\nunknown = {a = [1, {b = 2}]}\n",
       [](AppConfig& c) { c.content.yom_chabad_he = "  "; }},
      {"ui with a language only", "[ui]\nlanguage = \"english\"\n", [](AppConfig& c) { c.ui.language = DisplayLanguage::english; }},
      {"a custom font without a path", "[ui.font]\npreset = \"custom\"\n", [](AppConfig& c) { c.ui.font.preset = FontPreset::custom; }},
      {"an integer speed", "[ui]\nscroll_speed_multiplier = 2\n", [](AppConfig& c) { c.ui.scroll_speed_multiplier = 2.0f; }},
      {"0.3 narrows to the nearest float", "[ui]\nscroll_speed_multiplier = 0.3\n",
       [](AppConfig& c) { c.ui.scroll_speed_multiplier = 0.3f; }},
      {"beyond the float range is an infinity", "[ui]\nscroll_speed_multiplier = -1e39\n",
       [](AppConfig& c) { c.ui.scroll_speed_multiplier = -std::numeric_limits<float>::infinity(); }},
      {"ui array of two", "ui = [\"english\", \"forest\"]\n",
       [](AppConfig& c) {
         // Two elements set the language and the theme. Font and speed have no element and keep
         // their defaults, so a short array is not an error.
         c.ui.language = DisplayLanguage::english;
         c.ui.theme = ThemePreset::forest;
       }},
      {"ui array of five: the font as an array, the fifth ignored", "ui = [\"english\", \"forest\", [\"david_libre\"], 1, \"x\"]\n",
       [](AppConfig& c) {
         c.ui.language = DisplayLanguage::english;
         c.ui.theme = ThemePreset::forest;
         // The nested array has one element, so it sets the preset and leaves the custom path at
         // its default.
         c.ui.font.preset = FontPreset::david_libre;
         c.ui.scroll_speed_multiplier = 1.0f;
       }},
      {"a font array of three ignores the third", "[ui]\nfont = [\"original_david\", \"/f.ttf\", 3]\n",
       [](AppConfig& c) { c.ui.font = {FontPreset::original_david, "/f.ttf"}; }},
      {"ui as a date-time", "ui = 2026-01-01T00:00:00\n", nullptr},
      {"an empty external display table", "[external_display]\n", nullptr},
      {"external display array", "external_display = [\"system_mirror\", 5]\n",
       [](AppConfig& c) { c.external_display.mode = ExternalDisplayMode::system_mirror; }},
  };
  check_toml_reads(cases);

  // NaN compares unequal even to itself, so this input cannot be checked by comparing whole
  // configurations as the table does. It is parsed on its own and the field is inspected directly.
  TomlResult<AppConfig> nan = parse_app_config("[ui]\nscroll_speed_multiplier = -nan\n");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->ui.scroll_speed_multiplier));
  // The minus sign of -nan has to survive the narrowing to float. Since no comparison can reveal
  // it, the sign bit is tested.
  EXPECT_TRUE(std::signbit(nan->ui.scroll_speed_multiplier));
}

TEST(DisplayReaders, TomlErrors) {
  // The messages are compared as full texts, so the order of the variants in the theme message
  // matters too. Variant names are case-sensitive: "Forest" is rejected although forest exists. A
  // list error names the faulty element, so ["a", 5] reports the integer 5.
  const FailCase cases[] = {
      {"ui as a string", "ui = \"x\"\n", "invalid type: string \"x\", expected struct UiConfig"},
      {"font as an integer", "[ui]\nfont = 1\n", "invalid type: integer `1`, expected struct FontConfig"},
      {"speed as a string", "[ui]\nscroll_speed_multiplier = \"1\"\n", "invalid type: string \"1\", expected f32"},
      {"a theme not in the enum", "[ui]\ntheme = \"Forest\"\n",
       "unknown variant `Forest`, expected one of `heritage`, `classic_dark`, `steel_blue`, `forest`, `high_contrast`, "
       "`paper_light`"},
      {"a string for the list", "[content]\nmispalelim_he = \"a\"\n", "invalid type: string \"a\", expected a sequence"},
      {"an integer in the list", "[content]\nmispalelim_he = [\"a\", 5]\n", "invalid type: integer `5`, expected a string"},
      {"a switch as a string", "[content]\nshow_jewish_history_panel = \"yes\"\n",
       "invalid type: string \"yes\", expected a boolean"},
      {"a text as a float", "[content]\nbottom_status_he = 1.5\n", "invalid type: floating point `1.5`, expected a string"},
      {"external display as a float", "external_display = 1.0\n",
       "invalid type: floating point `1.0`, expected struct ExternalDisplayConfig"},
  };
  check_toml_fails(cases);
}

TEST(DisplayReaders, JsonForms) {
  // The long decimal in the first row is the float nearest to 0.3 written out as a double.
  // Narrowing it again gives exactly 0.3f, so a speed written to JSON and read back does not
  // drift.
  const ReadCase cases[] = {
      {"0.3 written from a float reads back to it", R"({"ui": {"scroll_speed_multiplier": 0.30000001192092896}})",
       [](AppConfig& c) { c.ui.scroll_speed_multiplier = 0.3f; }},
      {"an integer speed", R"({"ui": {"scroll_speed_multiplier": 2}})", [](AppConfig& c) { c.ui.scroll_speed_multiplier = 2.0f; }},
      {"ui array of four with the font as an object", R"({"ui": ["english", "forest", {"custom_path": "p"}, 1]})",
       [](AppConfig& c) {
         // The font object names only custom_path, so the preset keeps its default. Objects and
         // arrays may be mixed freely between nesting levels.
         c.ui.language = DisplayLanguage::english;
         c.ui.theme = ThemePreset::forest;
         c.ui.font.custom_path = std::string(1, 'p');  // not "p": GCC 12 misreads that as an overlapping copy (-Wrestrict)
         c.ui.scroll_speed_multiplier = 1.0f;
       }},
      {"content switches default per key", R"({"content": {"show_laws_and_customs_panel": true}})",
       [](AppConfig& c) { c.content.show_laws_and_customs_panel = true; }},
      {"content array", R"({"content": ["", "", "", "", "", "", "", "", false]})",
       [](AppConfig& c) { c.content.show_jewish_history_panel = false; }},
      {"an empty external display object", R"({"external_display": {}})", nullptr},
  };
  check_json_reads(cases);
}

TEST(DisplayReaders, JsonErrors) {
  // The five ui elements here are the counterpart of a TOML array that reads without error. Null
  // is not taken as absent for these sections and fields; it is a type error that names the
  // expected kind. Content takes 13 elements, so 14 are refused even though the first 13 are
  // valid.
  const FailCase cases[] = {
      {"five ui elements", R"({"ui": ["english", "forest", ["david_libre"], 1, "x"]})",
       "invalid length 5, expected fewer elements in array"},
      {"a text as null", R"({"content": {"yom_chabad_he": null}})", "invalid type: null, expected a string"},
      {"external display as null", R"({"external_display": null})",
       "invalid type: null, expected struct ExternalDisplayConfig"},
      {"font as null", R"({"ui": {"font": null}})", "invalid type: null, expected struct FontConfig"},
      {"speed as null", R"({"ui": {"scroll_speed_multiplier": null}})", "invalid type: null, expected f32"},
      {"the list as null", R"({"content": {"mispalelim_he": null}})", "invalid type: null, expected a sequence"},
      {"a switch as a number", R"({"content": {"show_daily_thought_panel": 1}})",
       "invalid type: integer `1`, expected a boolean"},
      {"fourteen content elements", R"({"content": ["", "", "", "", "", "", "", "", true, false, false, [], "", 1]})",
       "invalid length 14, expected fewer elements in array"},
      {"a font array of three", R"({"ui": {"font": ["custom", "p", 1]}})", "invalid length 3, expected fewer elements in array"},
  };
  check_json_fails(cases);
}

}  // namespace
}  // namespace halvoro::config
