// The experimental (live stream), overrides and datasets readers. The live-stream defaults come
// from the template with the live_770 preset applied; the preset read is never applied.

#include <gtest/gtest.h>

#include "config/readers/reader_test_support.h"
#include "src/config/readers/section_readers.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

// Tests the readers for the experimental, overrides and datasets sections. It first pins down that
// the default used while reading equals a default-constructed record. The tables that follow then
// put TOML and JSON documents through the document readers and expect either a change to the
// defaults or an exact message. Naming a preset stores that name and leaves the URL and kind as
// they were. Range checks go no further than the width of the integer type.
TEST(LiveStreamReaders, TheReadDefaultIsTheRecordDefault) {
  EXPECT_EQ(experimental_config_read_default(), ExperimentalConfig{});
  EXPECT_EQ(experimental_config_read_default().web_embed_url, LIVE_770_URL);
}

TEST(LiveStreamReaders, TomlForms) {
  // The "aliases" row lists only the kind as changed, because "770" is read as the default preset.
  // "i_frame" and "iframe" give the same kind. An empty URL or directory is a given value and
  // replaces the default text. Key names are case-sensitive, so Enabled is skipped as unknown and
  // the switch keeps its default.
  const ReadCase cases[] = {
      {"enabled only", "[experimental]\nweb_embed_enabled = true\n",
       [](AppConfig& c) { c.experimental.web_embed_enabled = true; }},
      {"a preset alone keeps the live_770 URL and kind", "[experimental]\nweb_embed_preset = \"kotel\"\n",
       [](AppConfig& c) { c.experimental.web_embed_preset = WebEmbedPreset::kotel; }},
      {"an empty URL stays empty", "[experimental]\nweb_embed_url = \"\"\n", [](AppConfig& c) { c.experimental.web_embed_url = ""; }},
      {"aliases", "[experimental]\nweb_embed_preset = \"770\"\nweb_embed_kind = \"i_frame\"\n",
       [](AppConfig& c) { c.experimental.web_embed_kind = WebEmbedKind::iframe; }},
      {"limits are not the reader's",
       "[experimental]\nnative_inline_jpeg_quality = 255\nnative_inline_queue = 0\nnative_inline_fps = 0\n",
       [](AppConfig& c) {
         // 255 is the largest value an 8-bit field can hold, and a queue or frame rate of 0 is
         // stored as it is. Code that uses these values cannot count on the reader to have limited
         // them.
         c.experimental.native_inline_jpeg_quality = 255;
         c.experimental.native_inline_queue = 0;
         c.experimental.native_inline_fps = 0;
       }},
      {"an empty inline table", "experimental = {}\n", nullptr},
      {"experimental array of thirteen ignores the thirteenth",
       "experimental = [true, \"custom\", \"u\", \"iframe\", false, false, \"hayom_yom_english\", 1, 2, 3, 4, 5, \"x\"]\n",
       [](AppConfig& c) {
         // The twelve values follow the declaration order of the record, so this row breaks if
         // fields are reordered. The thirteenth element is a string and is dropped without being
         // checked.
         c.experimental = {true, WebEmbedPreset::custom, "u", WebEmbedKind::iframe, false, false,
                           WebEmbedReplacePanel::hayom_yom_english, 1, 2, 3, 4, 5};
       }},
      {"an empty overrides table", "[overrides]\n", nullptr},
      {"overrides with enabled only", "[overrides]\nenabled = false\n", [](AppConfig& c) { c.overrides.enabled = false; }},
      {"an empty directory", "[overrides]\ndir = \"\"\n", [](AppConfig& c) { c.overrides.dir = ""; }},
      {"a capitalised key is ignored", "[overrides]\nEnabled = false\n", nullptr},
      {"overrides array of one", "overrides = [false]\n", [](AppConfig& c) { c.overrides.enabled = false; }},
      // One-letter texts are assigned as strings: GCC 12 misreads a one-letter literal in these
      // lambdas as an overlapping copy (-Wrestrict).
      {"overrides array of three ignores the third", "overrides = [true, \"x\", 5]\n", [](AppConfig& c) { c.overrides.dir = std::string(1, 'x'); }},
      {"datasets with day pages on", "[datasets]\nday_raw_enabled = true\n", [](AppConfig& c) { c.datasets.day_raw_enabled = true; }},
      {"an empty datasets array", "datasets = []\n", nullptr},
      {"datasets as a date", "datasets = 2026-03-01\n", nullptr},
  };
  check_toml_reads(cases);
}

TEST(LiveStreamReaders, TomlErrors) {
  // The wording shows where a value fails. 256 and -1 are integers outside the u8 range and give
  // "invalid value". 12.0 is a float and gives "invalid type" although it is a whole number.
  // 4294967296 is 2 to the power of 32, one more than a u32 holds. The message for an unknown kind
  // lists the aliases as well as the main names.
  const FailCase cases[] = {
      {"quality 256", "[experimental]\nnative_inline_jpeg_quality = 256\n", "invalid value: integer `256`, expected u8"},
      {"quality -1", "[experimental]\nnative_inline_jpeg_quality = -1\n", "invalid value: integer `-1`, expected u8"},
      {"fps beyond u32", "[experimental]\nnative_inline_fps = 4294967296\n", "invalid value: integer `4294967296`, expected u32"},
      {"fps as a float", "[experimental]\nnative_inline_fps = 12.0\n", "invalid type: floating point `12.0`, expected u32"},
      {"queue negative", "[experimental]\nnative_inline_queue = -2\n", "invalid value: integer `-2`, expected usize"},
      {"repaint as a string", "[experimental]\nnative_inline_repaint_ms = \"33\"\n", "invalid type: string \"33\", expected u64"},
      {"an unknown kind", "[experimental]\nweb_embed_kind = \"hls\"\n",
       "unknown variant `hls`, expected one of `i_frame`, `iframe`, `stream_vu_direct_hls`, `streamvu_direct_hls`"},
      {"datasets as a string", "datasets = \"x\"\n", "invalid type: string \"x\", expected struct DatasetsConfig"},
      {"overrides as an integer", "overrides = 1\n", "invalid type: integer `1`, expected struct OverridesConfig"},
      {"experimental as a float", "experimental = 1.5\n", "invalid type: floating point `1.5`, expected struct ExperimentalConfig"},
  };
  check_toml_fails(cases);

  // This input is parsed apart from the table because the key path is checked here, not the
  // message.
  TomlResult<AppConfig> r = parse_app_config("[experimental]\nnative_inline_fps = -1\n");
  ASSERT_FALSE(r);
  // The path runs from the outside in: the section first, then the key within it.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"experimental", "native_inline_fps"}));
}

TEST(LiveStreamReaders, JsonForms) {
  // Apart from surplus elements, the JSON forms follow the TOML rules: an empty object keeps the
  // defaults, and a short array fills the leading fields and leaves the rest.
  const ReadCase cases[] = {
      {"a preset alone", R"({"experimental": {"web_embed_preset": "custom"}})",
       [](AppConfig& c) { c.experimental.web_embed_preset = WebEmbedPreset::custom; }},
      {"datasets array of two", R"({"datasets": [false, "d"]})",
       [](AppConfig& c) {
         // The first two elements are the Hayom Yom switch and its directory. The other datasets
         // fields have no element and keep their defaults.
         c.datasets.hayom_yom_enabled = false;
         c.datasets.hayom_yom_dir = std::string(1, 'd');
       }},
      {"an empty overrides object", R"({"overrides": {}})", nullptr},
      {"experimental array of three keeps the rest", R"({"experimental": [true, "kotel", "u"]})",
       [](AppConfig& c) {
         // With a URL given as the third element, the preset and the URL are stored independently.
         // The kind and the native inline settings stay at their defaults.
         c.experimental.web_embed_enabled = true;
         c.experimental.web_embed_preset = WebEmbedPreset::kotel;
         c.experimental.web_embed_url = std::string(1, 'u');
       }},
  };
  check_json_reads(cases);
}

TEST(LiveStreamReaders, JsonErrors) {
  // Arrays that are one element too long fail here: three for overrides, thirteen for experimental
  // and five for datasets. The same lengths for overrides and experimental are accepted in TOML. A
  // null is refused for a whole section as well as for a text inside one.
  const FailCase cases[] = {
      {"overrides array of three", R"({"overrides": [true, "x", 5]})", "invalid length 3, expected fewer elements in array"},
      {"enabled as a number", R"({"overrides": {"enabled": 1}})", "invalid type: integer `1`, expected a boolean"},
      {"a URL as null", R"({"experimental": {"web_embed_url": null}})", "invalid type: null, expected a string"},
      {"fps as 12.0", R"({"experimental": {"native_inline_fps": 12.0}})", "invalid type: floating point `12.0`, expected u32"},
      {"datasets as null", R"({"datasets": null})", "invalid type: null, expected struct DatasetsConfig"},
      {"experimental array of thirteen",
       R"({"experimental": [true, "custom", "u", "iframe", false, false, "jewish_history", 1, 2, 3, 4, 5, 6]})",
       "invalid length 13, expected fewer elements in array"},
      {"datasets array of five", R"({"datasets": [true, "", false, "", 0]})", "invalid length 5, expected fewer elements in array"},
  };
  check_json_fails(cases);
}

}  // namespace
}  // namespace halvoro::config
