// The whole-document readers: TOML bytes and text, and the JSON value.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/readers/reader_test_support.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

// Exercises the readers for a whole configuration document, which accept TOML as text or raw bytes
// and JSON as a parsed value. Successful reads start from the defaults and apply the keys present.
// Failures are checked for their message and, in TOML, also for the key path, the position and the
// quoted source line. Invalid UTF-8 is reported before TOML is looked at, so such errors have no
// position. The last test ties key names to the positions that the array form relies on.
TEST(DocumentReaders, TomlDocumentsThatGiveTheDefaults) {
  // Unknown keys are skipped whatever their shape, be it scalar, nested table or array of tables.
  // An empty timezone is a present value and differs from the default, where the timezone is
  // absent. The largest u64, 18446744073709551615, must arrive without loss although it lies
  // beyond the signed 64-bit range.
  const ReadCase cases[] = {
      {"empty text", "", nullptr},
      {"comments and blank lines only", "# a comment\n\n   # another\n", nullptr},
      {"unknown keys of every shape", "extra = 1\n[unknown]\na = [1, {b = 2.5}]\n[[more]]\nc = 1979-05-27\n", nullptr},
      {"fullscreen only", "fullscreen = false\n", [](AppConfig& c) { c.fullscreen = false; }},
      {"timezone present and empty", "timezone = \"\"\n", [](AppConfig& c) { c.timezone = ""; }},
      {"a location date-time", "location = 1979-05-27T07:32:00-05:00\n", nullptr},
      {"u64 maximum for the revision", "config_revision = 18446744073709551615\n",
       [](AppConfig& c) { c.config_revision = UINT64_MAX; }},
      {"every scalar key", "config_revision = 0\nonboarding_completed = true\nwindow_title = \"\"\nsample_mode = true\n"
                           "ticker_text = \"שלום\"\ntimezone = \"Asia/Jerusalem\"\n",
       [](AppConfig& c) {
         // Zero, empty and false-like values count as given. A reader that treated them as missing
         // would leave the default revision and title in place, and this row would fail.
         c.config_revision = 0;
         c.onboarding_completed = true;
         c.window_title = "";
         c.sample_mode = true;
         c.ticker_text = "שלום";
         c.timezone = "Asia/Jerusalem";
       }},
  };
  check_toml_reads(cases);

  // A default-constructed span has a null data pointer and size 0. The byte reader must treat it
  // like an empty file and return the defaults.
  TomlResult<AppConfig> bytes = parse_app_config(std::span<const std::uint8_t>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, AppConfig::defaults());
  // Naming one key of a table must not reset its neighbours: the latitude keeps its default when
  // only the name is given.
  EXPECT_EQ(parse_app_config("[location]\nname = \"x\"\n")->location.latitude, 40.7128);
}

TEST(DocumentReaders, TomlErrors) {
  // "Invalid type" is for a value of the wrong kind and "invalid value" for an integer outside the
  // target's range. An integer one above the u64 maximum is still parsed, but reported as i128.
  // One at 2 to the power of 128 overflows in the TOML parser, and that fails the document even
  // under an unknown key. Between two faults the alphabetically first key is reported, so
  // fullscreen precedes window_title.
  const FailCase cases[] = {
      {"a negative revision", "config_revision = -1\n", "invalid value: integer `-1`, expected u64"},
      {"a float revision", "config_revision = 3.0\n", "invalid type: floating point `3.0`, expected u64"},
      {"an integer flag", "sample_mode = 1\n", "invalid type: integer `1`, expected a boolean"},
      {"an integer title", "window_title = 5\n", "invalid type: integer `5`, expected a string"},
      {"a boolean title", "window_title = true\n", "invalid type: boolean `true`, expected a string"},
      {"a date-time title", "window_title = 2026-01-01\n", "invalid type: map, expected a string"},
      {"a timezone as an integer", "timezone = 3\n", "invalid type: integer `3`, expected a string"},
      {"a location as an integer", "location = 7\n", "invalid type: integer `7`, expected struct LocationConfig"},
      {"the key that sorts first wins, wherever it stands", "window_title = 1\nfullscreen = \"no\"\n",
       "invalid type: string \"no\", expected a boolean"},
      {"a float literal beyond the double range in an unknown table", "[extra]\nx = 1e400\n",
       "floating-point number overflowed"},
      {"an integer literal beyond 128 bits in an unknown key", "extra = [340282366920938463463374607431768211456]\n",
       "integer number overflowed"},
      {"an integer beyond 64 bits", "config_revision = 18446744073709551616\n",
       "invalid type: integer `18446744073709551616` as i128, expected u64"},
  };
  check_toml_fails(cases);
}

TEST(DocumentReaders, TomlErrorTexts) {
  TomlResult<AppConfig> r = parse_app_config("# one\n# two\n\nfullscreen = 1\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 4, column 14\n"
            "  |\n"
            "4 | fullscreen = 1\n"
            "  |              ^\n"
            "invalid type: integer `1`, expected a boolean\n");

  // The underline is as wide as the value: -1 takes two carets, starting at column 19 after the 18
  // characters of "config_revision = ".
  r = parse_app_config("window_title = \"a\"\nconfig_revision = -1\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 2, column 19\n"
            "  |\n"
            "2 | config_revision = -1\n"
            "  |                   ^^\n"
            "invalid value: integer `-1`, expected u64\n");
  // A fault at the top level has a path of one key. Faults inside a section carry the section's
  // name first.
  EXPECT_EQ(r.error().keys(), std::vector<std::string>{"config_revision"});

  // A key written twice is the TOML parser's syntax error, never "duplicate field".
  r = parse_app_config("fullscreen = true\nfullscreen = false\n");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("duplicate key"), std::string::npos) << r.error().message();
  EXPECT_TRUE(r.error().text().starts_with("TOML parse error at line 2, column 1\n")) << r.error().text();
}

TEST(DocumentReaders, InvalidUtf8FailsBeforeAnyToml) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The indexes are byte offsets. In the second row 19 bytes of comment precede 0xE2, which opens
  // a three-byte sequence that the input ends too early. Being inside a comment does not exempt
  // it. In the Windows-1255 row the opening quote is byte 15, so the first bad byte is 16.
  const Case cases[] = {
      {"title = 1\xFF" "x", "invalid utf-8 sequence of 1 bytes from index 9"},
      {"# 0123456789abcdefg\xE2\x82", "incomplete utf-8 byte sequence from index 19"},
      // A legacy code page is not UTF-8 (window_title in Windows-1255 Hebrew).
      {"window_title = \"\xF9\xEC\xE5\xED\"\n", "invalid utf-8 sequence of 1 bytes from index 16"},
  };
  for (const Case& c : cases) {
    // The explicit size passes the exact bytes without relying on a terminator, and the span type
    // selects the byte overload instead of the text one.
    TomlResult<AppConfig> r = parse_app_config(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().text(), c.message + "\n");
    // Decoding fails before any value exists that a span could refer to, so callers must be ready
    // for an error without one.
    EXPECT_FALSE(r.error().span());
  }
}

TEST(DocumentReaders, JsonDocuments) {
  // A null timezone means absent, because that field is optional; an empty string is a present
  // value. The array form maps elements to the top-level keys by position, and a short array
  // leaves the remaining fields at their defaults.
  const ReadCase cases[] = {
      {"an empty object", "{}", nullptr},
      {"an empty array", "[]", nullptr},
      {"one nested value", R"({"zmanim": {"tzeis_minutes_after_sunset": 45}})",
       [](AppConfig& c) { c.zmanim.tzeis_minutes_after_sunset = 45; }},
      {"a null timezone is absent", R"({"timezone": null})", nullptr},
      {"an empty timezone is present", R"({"timezone": ""})", [](AppConfig& c) { c.timezone = ""; }},
      {"unknown and differently cased keys", R"({"Zmanim": 5, "extra": [null, {"a": 1}]})", nullptr},
      {"three elements", R"([7, true, "Board"])",
       [](AppConfig& c) {
         c.config_revision = 7;
         c.onboarding_completed = true;
         c.window_title = "Board";
       }},
      {"all twenty-two elements",
       R"([2, false, "Halvoro", false, false, {}, "t", "UTC", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, []])",
       [](AppConfig& c) {
         // Only fullscreen, the ticker and the timezone are listed because the other elements
         // repeat the defaults: revision 2, the title "Halvoro" and false flags. The empty objects
         // and the final empty array leave their sections untouched.
         c.fullscreen = false;
         c.ticker_text = "t";
         c.timezone = "UTC";
       }},
  };
  check_json_reads(cases);
}

TEST(DocumentReaders, JsonErrors) {
  // Elements are read before the surplus is judged. With 23 elements, a bad content element in
  // position 21 is therefore reported instead of the length. Keys of an object are visited in
  // sorted order, so alerts fails before zmanim although it is written later. A null ticker is an
  // error, unlike a null timezone.
  const FailCase cases[] = {
      {"null", "null", "invalid type: null, expected struct AppConfig"},
      {"a number", "5", "invalid type: integer `5`, expected struct AppConfig"},
      {"a string", R"("config")", "invalid type: string \"config\", expected struct AppConfig"},
      {"a boolean", "false", "invalid type: boolean `false`, expected struct AppConfig"},
      {"a null ticker", R"({"ticker_text": null})", "invalid type: null, expected a string"},
      {"alerts sorts before zmanim", R"({"zmanim": 1, "alerts": 2})", "invalid type: integer `2`, expected struct AlertsConfig"},
      {"twenty-three elements",
       R"([2, false, "Halvoro", true, false, {}, "", null, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0])",
       "invalid length 23, expected fewer elements in array"},
      {"an element fault before the surplus",
       R"([2, false, "Halvoro", true, false, {}, "", null, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 1, 0])",
       "invalid type: integer `1`, expected struct ContentConfig"},
      {"a float revision", R"({"config_revision": 3.0})", "invalid type: floating point `3.0`, expected u64"},
  };
  check_json_fails(cases);
}

TEST(DocumentReaders, TopLevelKeyPositions) {
  // Positions count from 0 and agree with the array form: the timezone is the eighth element and
  // content the last of 22. Moving a key would change the meaning of every array document.
  const std::pair<const char*, std::size_t> keys[] = {
      {"config_revision", 0}, {"external_display", 5}, {"timezone", 7}, {"location", 8},
      {"payments", 17},       {"content", 21},
  };
  for (const auto& [key, position] : keys) {
    EXPECT_EQ(app_config_field_index(key), position) << key;
    // Both formats must give a key the same position, or one array would fill different fields
    // depending on its format.
    EXPECT_EQ(app_config_field_index_json(key), position) << key;
  }
  EXPECT_EQ(app_config_field_index("Content"), std::nullopt);
}

}  // namespace
}  // namespace halvoro::config
