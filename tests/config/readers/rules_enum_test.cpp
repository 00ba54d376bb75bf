/*
 * Checks how enum values are read from TOML and JSON, including the exact error texts and, for
 * TOML, the part of the source an error points at. Two helpers turn a value's text into a single
 * string, either the canonical name or a prefixed error, so each case is a plain string
 * comparison. The formats are tested separately because they accept different payloads in the
 * single-key form: an empty table or array in TOML, null in JSON. The last test covers aliases and
 * the wording of the name lists.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "src/config/readers/enum_readers.h"

namespace halvoro::config {
namespace {

// The tail shared by the unknown-variant messages for ThemePreset. It lists the names in the order
// the reader must print them, so adding or reordering a theme means changing it too.
const std::string THEMES = "expected one of `heritage`, `classic_dark`, `steel_blue`, `forest`, `high_contrast`, `paper_light`";

// Makes the value a complete document under the key v, parses it and reads the enum back. The
// "syntax: " and "error: " prefixes tell a parser failure from a reader failure: 1e999 is expected
// under "error: ", so it must pass the parser and be refused by the reader.
template <typename E>
std::string toml_enum(const std::string& value, std::string* spanned = nullptr) {
  const std::string text = "v = " + value + "\n";
  auto doc = toml::parse(text);
  if (!doc) return "syntax: " + doc.error().message;
  auto r = read_enum_toml<E>(*doc->as_table().find("v"));
  if (r) return std::string(enum_name(*r));
  // Span offsets count from the start of the wrapped text, not of the value, so the slice is taken
  // from text. For 'Forest' the span is 4 to 12, after the four bytes of "v = ". On success
  // spanned is left untouched.
  if (spanned && r.error().span())
    *spanned = text.substr(r.error().span()->start, r.error().span()->end - r.error().span()->start);
  return "error: " + r.error().message();
}

template <typename E>
std::string json_enum(const std::string& value) {
  auto r = read_enum_json<E>(nlohmann::json::parse(value));
  return r ? std::string(enum_name(*r)) : "error: " + r.error().message;
}

TEST(EnumReaders, TomlShapes) {
  struct Case {
    std::string value;
    std::string result;
    std::string span;  // of the error
  };
  // The name is checked before its payload: { Forest = 1 } reports the unknown variant and points
  // at the key, while { forest = 1 } reports the integer and points at it. Matching is exact, with
  // no case folding or trimming of spaces.
  const Case cases[] = {
      {"'forest'", "forest", ""},
      {"{ forest = {} }", "forest", ""},
      {"{ forest = [] }", "forest", ""},
      {"'Forest'", "error: unknown variant `Forest`, " + THEMES, "'Forest'"},
      {"' forest'", "error: unknown variant ` forest`, " + THEMES, "' forest'"},
      {"'forest '", "error: unknown variant `forest `, " + THEMES, "'forest '"},
      {"{ Forest = {} }", "error: unknown variant `Forest`, " + THEMES, "Forest"},
      {"{ Forest = 1 }", "error: unknown variant `Forest`, " + THEMES, "Forest"},
      {"{ forest = 1 }", "error: expected table, found integer", "1"},
      {"{ forest = 1.5 }", "error: expected table, found float", "1.5"},
      {"{ forest = 'x' }", "error: expected table, found string", "'x'"},
      {"{ forest = true }", "error: expected table, found boolean", "true"},
      {"{ forest = 1979-05-27 }", "error: expected table, found datetime", "1979-05-27"},
      {"{ forest = [1] }", "error: expected empty array", "[1]"},
      {"{ forest = { a = 1 } }", "error: expected empty table", "{ a = 1 }"},
      {"{}", "error: wanted exactly 1 element, found 0 elements", "{}"},
      {"{ forest = {}, heritage = {} }", "error: wanted exactly 1 element, more than 1 element",
       "{ forest = {}, heritage = {} }"},
      {"3", "error: wanted string or table", "3"},
      {"['forest']", "error: wanted string or table", "['forest']"},
      {"1979-05-27", "error: wanted string or table", "1979-05-27"},
      {"1e999", "error: floating-point number overflowed", "1e999"},
  };
  for (const auto& c : cases) {
    // Starts empty for each case, so rows that succeed also confirm that no span was reported.
    std::string span;
    EXPECT_EQ(toml_enum<ThemePreset>(c.value, &span), c.result) << c.value;
    EXPECT_EQ(span, c.span) << c.value;
  }
}

TEST(EnumReaders, JsonShapes) {
  struct Case {
    std::string value;
    std::string result;
  };
  // Here the payload has to be null, and the empty object that TOML would accept is an error. As
  // in TOML, a wrong name is reported ahead of a wrong payload.
  const Case cases[] = {
      {R"("forest")", "forest"},
      {R"({"forest": null})", "forest"},
      {R"("Forest")", "error: unknown variant `Forest`, " + THEMES},
      {R"({"Forest": 1})", "error: unknown variant `Forest`, " + THEMES},
      {R"({"forest": 1})", "error: invalid type: integer `1`, expected unit"},
      {R"({"forest": {}})", "error: invalid type: map, expected unit"},
      {R"({})", "error: invalid value: map, expected map with a single key"},
      {R"({"forest": null, "heritage": null})", "error: invalid value: map, expected map with a single key"},
      {"3", "error: invalid type: integer `3`, expected string or map"},
      {"null", "error: invalid type: null, expected string or map"},
      {"true", "error: invalid type: boolean `true`, expected string or map"},
      {R"(["forest"])", "error: invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_enum<ThemePreset>(c.value), c.result) << c.value;
}

TEST(EnumReaders, AliasesAndNameListsInBothFormats) {
  struct Case {
    std::string name;
    std::string toml_result;
  };
  // enum_name gives one canonical name per value, so reading i_frame and getting iframe back shows
  // that both spellings reach the same value.
  EXPECT_EQ(toml_enum<WebEmbedKind>("'i_frame'"), "iframe");
  EXPECT_EQ(toml_enum<WebEmbedKind>("'stream_vu_direct_hls'"), "streamvu_direct_hls");
  EXPECT_EQ(toml_enum<WebEmbedPreset>("{ 770 = {} }"), "live_770");
  EXPECT_EQ(json_enum<WebEmbedPreset>(R"("770")"), "live_770");
  EXPECT_EQ(json_enum<WebEmbedKind>(R"({"i_frame": null})"), "iframe");
  // Aliases are listed beside the canonical names in the message.
  EXPECT_EQ(toml_enum<WebEmbedKind>("'IFrame'"),
            "error: unknown variant `IFrame`, expected one of `i_frame`, `iframe`, `stream_vu_direct_hls`, "
            "`streamvu_direct_hls`");
  EXPECT_EQ(json_enum<WebEmbedPreset>(R"("live770")"),
            "error: unknown variant `live770`, expected one of `770`, `live_770`, `kotel`, `custom`");
  // With just two names the list reads "expected `a` or `b`", without "one of", and the text is
  // the same in both formats.
  EXPECT_EQ(json_enum<DisplayLanguage>(R"("french")"), "error: unknown variant `french`, expected `hebrew` or `english`");
  EXPECT_EQ(toml_enum<DisplayLanguage>("'french'"), "error: unknown variant `french`, expected `hebrew` or `english`");
}

}  // namespace
}  // namespace halvoro::config
