#include "src/config/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace halvoro::config {
namespace {

using nlohmann::json;

TEST(JsonText, CompactWithKeysInByteOrder) {
  json value = json::object();
  // Inserted out of order; an underscore sorts before lower-case letters and a prefix before longer
  // keys; non-ASCII keys after every ASCII one.
  value["zmanim"] = 1;
  value["\xD7\x90"] = 2;  // Hebrew alef
  value["a_b"] = 3;
  value["ab"] = 4;
  value["a"] = 5;
  value["B"] = 6;
  EXPECT_EQ(write_json_text(value), "{\"B\":6,\"a\":5,\"a_b\":3,\"ab\":4,\"zmanim\":1,\"\xD7\x90\":2}");
}

TEST(JsonText, ScalarsAndNesting) {
  const json value = {
      {"t", true},
      {"f", false},
      {"n", nullptr},
      {"neg", -15},
      {"u64", std::numeric_limits<std::uint64_t>::max()},
      {"i64", std::numeric_limits<std::int64_t>::min()},
      {"whole", 22.0},
      {"f32", static_cast<double>(0.86f)},
      {"big", 1e16},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"list", json::array({json::array(), json::object(), "x", 1})},
  };
  EXPECT_EQ(write_json_text(value),
            "{\"big\":1e+16,\"f\":false,\"f32\":0.8600000143051147,\"i64\":-9223372036854775808,"
            "\"list\":[[],{},\"x\",1],\"n\":null,\"nan\":null,\"neg\":-15,\"t\":true,"
            "\"u64\":18446744073709551615,\"whole\":22.0}");
}

TEST(JsonText, StringEscapes) {
  struct Case {
    const char* name;
    std::string raw;
    const char* text;
    bool reads_back = true;  // false where the input was not valid UTF-8
  };
  const Case cases[] = {
      {"quote and backslash", "say \"hi\" C:\\x", R"("say \"hi\" C:\\x")"},
      {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls lower-case hex", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"DEL, slash and Hebrew stay raw", "\x7f/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       "\"\x7f/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\""},
      {"invalid UTF-8 becomes U+FFFD", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_json_text(json(c.raw)), c.text);
    // The text is JSON that reads back to the same string (where the string was valid UTF-8).
    if (c.reads_back) {
      EXPECT_EQ(json::parse(write_json_text(json(c.raw))).get<std::string>(), c.raw);
    }
  }
}

}  // namespace
}  // namespace halvoro::config
