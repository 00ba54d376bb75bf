// The weather, branding, remote-management and alert readers in the four forms.

#include <gtest/gtest.h>

#include "config/readers/reader_test_support.h"
#include "src/config/readers/section_readers.h"

namespace halvoro::config {
namespace {

using namespace reader_test;

TEST(ServiceSectionReaders, TomlForms) {
  // Each row has a title, a document and the change it should make to an AppConfig; nullptr stands
  // for no change. Array rows depend on the order of the fields in the config structs, so
  // reordering a struct or its spec shows up here.
  const ReadCase cases[] = {
      {"an empty weather table", "[weather]\n", nullptr},
      {"weather as a short array", "weather = [true, 5]\n",
       [](AppConfig& c) {
         // Two elements fill the first two fields, and the user agent and max_periods keep their
         // defaults.
         c.weather.enabled = true;
         c.weather.refresh_minutes = 5;
       }},
      {"weather array of five ignores the fifth", "weather = [true, 5, \"ua\", 3, {x = 1}]\n",
       [](AppConfig& c) { c.weather = {true, 5, "ua", 3}; }},
      {"an empty user agent stays empty", "[weather]\nuser_agent = \"\"\n", [](AppConfig& c) { c.weather.user_agent = ""; }},
      {"a capitalised key is not the record's", "[weather]\nEnabled = true\n", nullptr},
      {"u64 and usize take their whole range", "[weather]\nrefresh_minutes = 18446744073709551615\nmax_periods = 0\n",
       [](AppConfig& c) {
         // 18446744073709551615 is the largest 64-bit value and must arrive without passing
         // through a signed or floating type. A max_periods of 0 is also taken as written, with no
         // lower bound applied.
         c.weather.refresh_minutes = UINT64_MAX;
         c.weather.max_periods = 0;
       }},
      {"a present empty background is present", "[branding]\nbackground_image = \"\"\n",
       [](AppConfig& c) { c.branding.background_image = ""; }},
      {"integers for float fields", "[branding]\nlogo_height = 40\n[alerts]\nsof_zman_ksh_flash_hz = 3\n",
       [](AppConfig& c) {
         // Integers are accepted for float fields, though floats are never accepted for integer
         // fields. The document also fills two sections, so both must reach the same config.
         c.branding.logo_height = 40.0f;
         c.alerts.sof_zman_ksh_flash_hz = 3.0f;
       }},
      {"opacity out of range is read", "[branding]\nbackground_opacity = 2.5\nlogo_position = \"right\"\n",
       [](AppConfig& c) {
         // Reading checks the type and not the range, so 2.5 is stored unchanged and is neither
         // clamped nor refused. Code that uses the opacity cannot count on the reader to limit it.
         c.branding.background_opacity = 2.5f;
         c.branding.logo_position = LogoPosition::right;
       }},
      {"an empty branding array", "branding = []\n", nullptr},
      {"remote management with a board id only", "[remote_management]\nboard_id = \"b-1\"\n",
       [](AppConfig& c) { c.remote_management.board_id = "b-1"; }},
      {"protocol 2 and poll 0 are read", "[remote_management]\nprotocol_version = 2\npoll_seconds = 0\n",
       [](AppConfig& c) {
         // The same holds for these two numbers: any u8 is a readable protocol version, and a poll
         // interval of 0 passes.
         c.remote_management.protocol_version = 2;
         c.remote_management.poll_seconds = 0;
       }},
      {"remote management array of eight", "remote_management = [true, \"s\", \"d\", \"b\", \"t\", 7, 8, 255, \"x\"]\n",
       [](AppConfig& c) { c.remote_management = {true, "s", "d", "b", "t", 7, 8, 255}; }},
      {"alerts as a date-time", "alerts = 12:00:00\n", nullptr},
      {"alerts array", "alerts = [false, 60]\n",
       [](AppConfig& c) {
         // The array sets the first two alert fields, and the remaining three keep their defaults.
         c.alerts.sof_zman_ksh_enabled = false;
         c.alerts.sof_zman_ksh_lead_seconds = 60;
       }},
  };
  check_toml_reads(cases);
}

TEST(ServiceSectionReaders, TomlErrors) {
  // The messages name the field's type, so they also fix which width each field has:
  // refresh_minutes is a u64, max_periods a usize and protocol_version a u8. A number of the right
  // kind but outside the range is an invalid value; a float for an integer field is an invalid
  // type even when it is whole, as with 14.0. A section of the wrong shape is reported by its
  // struct name. The 1e400 message names no expected type, because the number itself cannot be
  // held.
  const FailCase cases[] = {
      {"negative refresh", "[weather]\nrefresh_minutes = -5\n", "invalid value: integer `-5`, expected u64"},
      {"periods as a float", "[weather]\nmax_periods = 14.0\n", "invalid type: floating point `14.0`, expected usize"},
      {"protocol 256", "[remote_management]\nprotocol_version = 256\n", "invalid value: integer `256`, expected u8"},
      {"protocol -1", "[remote_management]\nprotocol_version = -1\n", "invalid value: integer `-1`, expected u8"},
      {"poll as a float", "[remote_management]\npoll_seconds = 30.0\n", "invalid type: floating point `30.0`, expected u64"},
      {"poll as 10.5", "[remote_management]\npoll_seconds = 10.5\n", "invalid type: floating point `10.5`, expected u64"},
      {"alerts as a string", "alerts = \"on\"\n", "invalid type: string \"on\", expected struct AlertsConfig"},
      {"weather as an integer", "weather = 1\n", "invalid type: integer `1`, expected struct WeatherConfig"},
      {"branding as a boolean", "branding = false\n", "invalid type: boolean `false`, expected struct BrandingConfig"},
      {"remote management as a string", "remote_management = \"x\"\n",
       "invalid type: string \"x\", expected struct RemoteManagementConfig"},
      {"an image as a boolean", "[branding]\nlogo_image = true\n", "invalid type: boolean `true`, expected a string"},
      {"a logo position not in the enum", "[branding]\nlogo_position = \"middle\"\n",
       "unknown variant `middle`, expected one of `left`, `center`, `right`"},
      {"a float literal beyond the double range", "[alerts]\nsof_zman_ksh_flash_hz = 1e400\n",
       "floating-point number overflowed"},
      {"an integer beyond 64 bits for a float field", "[alerts]\nsof_zman_ksh_flash_hz = 18446744073709551616\n",
       "invalid type: integer `18446744073709551616` as i128, expected f32"},
  };
  check_toml_fails(cases);
}

TEST(ServiceSectionReaders, JsonForms) {
  // The opacity row expects no change, which works because the default is the float that
  // 0.8600000143051147 narrows to. In the branding array, null leaves the optional image absent
  // but still takes up its position, so 0.5 lands in the opacity. That array has five elements for
  // six fields, and logo_position stays at center.
  const ReadCase cases[] = {
      {"a null background is absent", R"({"branding": {"background_image": null, "logo_image": ""}})",
       [](AppConfig& c) { c.branding.logo_image = ""; }},
      {"a widened float reads back to the float", R"({"branding": {"background_opacity": 0.8600000143051147}})", nullptr},
      {"weather array of four", R"({"weather": [true, 5, "ua", 3]})", [](AppConfig& c) { c.weather = {true, 5, "ua", 3}; }},
      {"branding array with a null image", R"({"branding": [null, 0.5, "", 1, 2]})",
       [](AppConfig& c) { c.branding = {std::nullopt, 0.5f, "", 1.0f, 2.0f, LogoPosition::center}; }},
      {"remote management array of two", R"({"remote_management": [true, "https://r.example"]})",
       [](AppConfig& c) {
         // Fields after the second, from the device data to the protocol version, are untouched by
         // a two-element array.
         c.remote_management.enabled = true;
         c.remote_management.service_url = "https://r.example";
       }},
      {"alerts array", R"({"alerts": [false, 60, 1.5, false, 3]})",
       [](AppConfig& c) { c.alerts = {false, 60, 1.5f, false, 3}; }},
      {"u64 maximum", R"({"remote_management": {"applied_revision": 18446744073709551615}})",
       [](AppConfig& c) { c.remote_management.applied_revision = UINT64_MAX; }},
  };
  check_json_reads(cases);
}

TEST(ServiceSectionReaders, JsonErrors) {
  // Each array that is too long has one element more than its struct has fields: five for weather,
  // six for alerts, seven for branding and nine for remote management. The elements before the
  // surplus must be valid themselves, since they are read first and a bad one would hide the
  // length message. The TOML reader accepts the same surplus silently. Null is refused for
  // user_agent and for float fields, because those are not optional.
  const FailCase cases[] = {
      {"weather array of five", R"({"weather": [true, 5, "ua", 3, null]})",
       "invalid length 5, expected fewer elements in array"},
      {"poll as a float", R"({"remote_management": {"poll_seconds": 30.0}})",
       "invalid type: floating point `30.0`, expected u64"},
      {"poll negative", R"({"remote_management": {"poll_seconds": -1}})", "invalid value: integer `-1`, expected u64"},
      {"protocol 256", R"({"remote_management": {"protocol_version": 256}})", "invalid value: integer `256`, expected u8"},
      {"alerts as null", R"({"alerts": null})", "invalid type: null, expected struct AlertsConfig"},
      {"alerts array of six", R"({"alerts": [true, 1, 2, true, 3, 4]})", "invalid length 6, expected fewer elements in array"},
      {"branding array of seven", R"({"branding": [null, 1, null, 1, 1, "left", 0]})",
       "invalid length 7, expected fewer elements in array"},
      {"remote management array of nine", R"({"remote_management": [true, "", "", "", "", 0, 0, 1, 0]})",
       "invalid length 9, expected fewer elements in array"},
      {"a user agent as null", R"({"weather": {"user_agent": null}})", "invalid type: null, expected a string"},
      {"a flag as a string", R"({"weather": {"enabled": "true"}})", "invalid type: string \"true\", expected a boolean"},
      {"a float field as null (a non-finite value once written)", R"({"alerts": {"sof_zman_ksh_flash_hz": null}})",
       "invalid type: null, expected f32"},
  };
  check_json_fails(cases);
}

}  // namespace
}  // namespace halvoro::config

namespace halvoro::config {
namespace {

// The reader pieces callers may use on their own: the dispatcher, each form and the matcher.
TEST(ServiceSectionReaders, ReaderPiecesOnTheirOwn) {
  // One document supplies both shapes: w is the array form and t the table form of the same
  // record.
  std::expected<toml::Value, toml::ParseError> doc = toml::parse("w = [true, 5]\nt = {refresh_minutes = 7}\n");
  ASSERT_TRUE(doc);
  const toml::Value& array = *doc->as_table().find("w");
  const toml::Value& table = *doc->as_table().find("t");

  // Starts from the defaults and changes two fields, so the comparisons below also cover the
  // fields that the input leaves out.
  WeatherConfig expected;
  expected.enabled = true;
  expected.refresh_minutes = 5;
  // The dispatcher takes a value of any shape and picks the form itself; the two visitors below
  // take an array or a table that has already been unwrapped.
  EXPECT_EQ(read_weather_config_toml(array).value(), expected);
  EXPECT_EQ(visit_weather_config_array(array.as_array()).value(), expected);
  EXPECT_EQ(visit_weather_config_table(table.as_table())->refresh_minutes, 7u);
  // The index counts from zero and matches the position in the array form, where max_periods is
  // the fourth element.
  EXPECT_EQ(weather_config_field_index("max_periods"), 3u);

  const nlohmann::json object = nlohmann::json::parse(R"({"enabled": true, "refresh_minutes": 5})");
  const nlohmann::json list = nlohmann::json::parse("[true, 5]");
  // The JSON visitors are given the whole value, not an unwrapped container, so each has to check
  // the shape for itself. Both spellings must give the same record as the TOML array did.
  EXPECT_EQ(read_weather_config_json(object).value(), expected);
  EXPECT_EQ(visit_weather_config_object_json(object).value(), expected);
  EXPECT_EQ(visit_weather_config_array_json(list).value(), expected);
  // Each form refuses the other shape rather than misreading it.
  EXPECT_EQ(visit_weather_config_object_json(list).error().message, "invalid type: sequence, expected struct WeatherConfig");
  EXPECT_EQ(visit_weather_config_array_json(object).error().message, "invalid type: map, expected struct WeatherConfig");
}

}  // namespace
}  // namespace halvoro::config
