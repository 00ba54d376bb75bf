/*
 * Checks the JSON value built from an AppConfig, and in places the text printed from that value.
 * Each test but the one on refusal gets its value through to_json, then looks at the tree or
 * passes it on to write_json_text. The last test needs no expected text: it writes the same
 * configuration as TOML, parses that with toml++ and walks both trees side by side in
 * expect_mirrors, so a key or value that differs between the two writers shows up there.
 */
#include "src/config/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "config/writers/writer_test_support.h"
#include "src/config/json_text.h"
#include "src/config/toml_writer.h"

namespace halvoro::config {
namespace {

using nlohmann::json;
using writer_test::golden;

// A write error is recorded as a test failure with its text, and the caller goes on with a null
// value. ADD_FAILURE fits here because the fatal ASSERT macros only compile in functions that
// return void.
json to_json(const AppConfig& c) {
  auto value = write_app_config_json(c);
  if (!value) ADD_FAILURE() << value.error().to_string();
  return value.value_or(json());
}

TEST(JsonWriter, DefaultConfigurationMatchesTheGoldenText) {
  std::string expected = golden("default.json");
  // Fatal, since pop_back on an empty or unterminated text would be undefined or drop a real
  // character.
  ASSERT_TRUE(expected.ends_with("\n"));  // the golden file ends its only line; the text does not
  expected.pop_back();
  const std::string text = write_json_text(to_json(AppConfig::defaults()));
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(text.starts_with("{\"alerts\":"));
  EXPECT_NE(text.find(",\"zmanim\":{"), std::string::npos);
  // The count is of top-level keys and includes those whose value is null, such as timezone.
  EXPECT_EQ(to_json(AppConfig::defaults()).size(), 22u);
}

TEST(JsonWriter, NumbersKeepTheirKinds) {
  AppConfig c;
  // The largest 64-bit value fits neither a signed integer nor a double, which would round it up
  // to 18446744073709551616, so only unsigned storage passes.
  c.config_revision = std::numeric_limits<std::uint64_t>::max();
  c.zmanim.alos_minutes_before_sunrise = -15;
  c.remote_management.protocol_version = 2;
  const json v = to_json(c);

  EXPECT_TRUE(v["config_revision"].is_number_unsigned());
  EXPECT_EQ(v["config_revision"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  // Signed fields: negative values signed, the others unsigned; never floats.
  EXPECT_TRUE(v["zmanim"]["alos_minutes_before_sunrise"].is_number_integer());
  // In nlohmann, is_number_integer is true for signed and unsigned storage alike; this check is
  // the one that shows the value is held as signed.
  EXPECT_FALSE(v["zmanim"]["alos_minutes_before_sunrise"].is_number_unsigned());
  EXPECT_EQ(v["zmanim"]["alos_minutes_before_sunrise"].get<std::int64_t>(), -15);
  EXPECT_TRUE(v["zmanim"]["tefillin_minutes_before_sunrise"].is_number_unsigned());
  for (const json* n : {&v["remote_management"]["protocol_version"], &v["experimental"]["native_inline_queue"],
                        &v["experimental"]["native_inline_jpeg_quality"], &v["weather"]["max_periods"]}) {
    EXPECT_TRUE(n->is_number_unsigned()) << *n;
  }
  // Single precision travels as the exact double of the float, double precision unchanged.
  EXPECT_EQ(v["branding"]["background_opacity"].get<double>(), static_cast<double>(0.86f));
  // Widening a float to double is exact, so equality is right here. The plain literal 0.35 is a
  // different double and would not match.
  EXPECT_EQ(v["branding"]["logo_opacity"].get<double>(), static_cast<double>(0.35f));
  // A whole number in a float field must stay a float, or the text below would read 22 instead of
  // 22.0.
  EXPECT_TRUE(v["branding"]["logo_height"].is_number_float());
  EXPECT_EQ(v["location"]["latitude"].get<double>(), 40.7128);

  const std::string text = write_json_text(v);
  // The comma in each of these searches marks the end of the number: without it, -15 would also
  // match -150.
  EXPECT_TRUE(text.find("\"config_revision\":18446744073709551615,") != std::string::npos);
  EXPECT_TRUE(text.find("\"alos_minutes_before_sunrise\":-15,") != std::string::npos);
  EXPECT_TRUE(text.find("\"logo_height\":22.0,") != std::string::npos);
}

TEST(JsonWriter, AbsentAndNonFiniteValuesAreNull) {
  AppConfig c;
  const json defaults = to_json(c);
  EXPECT_TRUE(defaults["timezone"].is_null());
  EXPECT_TRUE(defaults["branding"]["background_image"].is_null());
  EXPECT_TRUE(defaults["branding"]["logo_image"].is_null());
  EXPECT_TRUE(defaults["payments"]["zelle"]["qr_image_data"].is_null());

  // A text that is present but empty must stay an empty string, distinct from the null of an
  // absent one.
  c.timezone = "";
  c.branding.logo_image = "";
  c.payments.custom.qr_image_data = "data:image/png;base64,AAAA";
  // JSON has no spelling for NaN or infinity. The nulls are checked on the value itself, before
  // any text is made, so they come from the writer and not from printing.
  c.alerts.sof_zman_ksh_flash_hz = std::numeric_limits<float>::quiet_NaN();
  c.ui.scroll_speed_multiplier = std::numeric_limits<float>::infinity();
  c.location.longitude = -std::numeric_limits<double>::infinity();
  const json v = to_json(c);
  EXPECT_EQ(v["timezone"], json(""));
  EXPECT_EQ(v["branding"]["logo_image"], json(""));
  EXPECT_EQ(v["payments"]["custom"]["qr_image_data"], json("data:image/png;base64,AAAA"));
  EXPECT_TRUE(v["alerts"]["sof_zman_ksh_flash_hz"].is_null());
  EXPECT_TRUE(v["ui"]["scroll_speed_multiplier"].is_null());
  EXPECT_TRUE(v["location"]["longitude"].is_null());
}

TEST(JsonWriter, ListsOfRecordsAreArraysOfSortedObjects) {
  AppConfig c;
  ServiceRule rule;
  // Friday before Monday, and 21:00 before 05:00 below, show that lists keep their given order
  // while the keys inside each record are sorted.
  rule.days = {ScheduleDay::friday, ScheduleDay::monday};
  c.services.rules = {rule};
  c.classes.items = {{"21:00", "b"}, {"05:00", "a"}};
  const std::string text = write_json_text(to_json(c));
  EXPECT_NE(text.find("\"rules\":[{\"anchor\":\"sunset\",\"days\":[\"friday\",\"monday\"],\"enabled\":true,"
                      "\"offset_minutes\":-15,\"rounding\":\"nearest\",\"rounding_minutes\":5,"
                      "\"service\":\"mincha\"}]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"classes\":{\"items\":[{\"label_he\":\"b\",\"time\":\"21:00\"},"
                      "{\"label_he\":\"a\",\"time\":\"05:00\"}]}"),
            std::string::npos);
  c.services.rules.clear();
  c.classes.items.clear();
  const json empty = to_json(c);
  // An empty list is an empty array, which does not compare equal to null.
  EXPECT_EQ(empty["services"]["rules"], json::array());
  EXPECT_EQ(empty["classes"]["items"], json::array());
}

TEST(JsonWriter, RefusesAnEnumValueWithoutAName) {
  AppConfig c;
  c.ui.theme = static_cast<ThemePreset>(6);
  const auto value = write_app_config_json(c);
  // Stops the test if the write succeeded, before error() is read.
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "cannot write `ui.theme` as JSON: the value is no variant of ThemePreset");
}

// Compares a TOML tree (as an independent reader sees our TOML text) with the JSON value: the same
// keys everywhere except the absent optional texts, and equal values.
void expect_mirrors(const toml::node& t, const json& j, const std::string& path) {
  // Each level of the recursion adds its path, so a failure prints the whole chain from the root.
  // A fatal check leaves only the current call; the callers go on with the next key.
  SCOPED_TRACE(path);
  if (const toml::table* table = t.as_table()) {
    ASSERT_TRUE(j.is_object());
    size_t present = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const toml::node* child = table->get(it.key());
      if (child == nullptr) {
        // TOML has no null, so a key may be missing there only if the JSON value is null.
        EXPECT_TRUE(it.value().is_null()) << it.key() << " is missing from the TOML form";
        continue;
      }
      ++present;
      expect_mirrors(*child, it.value(), path + "." + it.key());
    }
    // The loop visits JSON keys only, so a key found in TOML alone shows up as a higher table
    // size. With JSON keys a and b, b null, and TOML key a, both counts are 1.
    EXPECT_EQ(present, table->size()) << "the TOML form has keys the JSON value lacks";
  } else if (const toml::array* array = t.as_array()) {
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(array->size(), j.size());
    // The size check above keeps get(i) within the array.
    for (size_t i = 0; i < j.size(); ++i) expect_mirrors(*array->get(i), j[i], path + "[]");
  } else if (auto s = t.value_exact<std::string>()) {
    EXPECT_EQ(j, json(*s));
  } else if (auto b = t.value_exact<bool>()) {
    EXPECT_EQ(j, json(*b));
  } else if (auto i = t.value_exact<std::int64_t>()) {
    // value_exact does not convert between kinds, so an integer in TOML must meet an integer in
    // JSON, never a float.
    EXPECT_TRUE(j.is_number_integer());
    EXPECT_EQ(j.get<std::int64_t>(), *i);
  } else if (auto f = t.value_exact<double>()) {
    ASSERT_TRUE(j.is_number_float());
    // Single-precision fields are spelled with float digits in TOML and carried exactly in JSON.
    const double d = j.get<double>();
    // For 0.1f, TOML reads back the double 0.1 while JSON holds 0.10000000149011612. The doubles
    // differ, but both narrow to the same float.
    EXPECT_TRUE(d == *f || static_cast<float>(d) == static_cast<float>(*f)) << d << " vs " << *f;
  } else {
    // Of the TOML kinds, only dates and times could get here.
    ADD_FAILURE() << "unexpected TOML value";
  }
}

TEST(JsonWriter, MirrorsTheTomlFormKeyForKey) {
  // Some optional texts are set so that both forms carry them; the default configuration at the
  // end covers the absent case in the compact layout.
  AppConfig c;
  c.timezone = "America/New_York";
  c.branding.background_image = "bg.png";
  c.branding.background_opacity = 0.1f;
  c.payments.zelle.qr_image_data = "data:";
  c.services.rules = {ServiceRule{}};
  c.services.rules[0].days = {ScheduleDay::sunday};
  c.content.mispalelim_he = {"\xD7\x90", "b"};
  const auto toml_text = write_app_config_toml(c, TomlLayout::pretty);
  ASSERT_TRUE(toml_text);
  toml::parse_result parsed = toml::parse(*toml_text);
  ASSERT_TRUE(parsed) << parsed.error().description();
  expect_mirrors(parsed.table(), to_json(c), "");
  expect_mirrors(toml::parse(*write_app_config_toml(AppConfig{}, TomlLayout::compact)).table(),
                 to_json(AppConfig{}), "defaults");
}

}  // namespace
}  // namespace halvoro::config
