/*
 * Pins down how the JSON rules read a value into the sample records, and the exact text of the
 * errors they give. Text goes through json::parse, then read_record_json with the record's spec,
 * and the outcome is compared as field values, as a whole record or as a bare message. Many record
 * defaults are non-zero, so a skipped key can be told from one read as zero or empty. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "config/readers/rules_records.h"
#include "src/config/readers/json_rules.h"

namespace halvoro::config::rules_test {
namespace {

using nlohmann::json;

JsonResult<Gadget> read_gadget(const json& v) { return read_record_json(v, spec_of<Gadget>()); }
JsonResult<Gadget> read_gadget(std::string_view text) { return read_gadget(json::parse(text)); }

// A failed read is recorded as a non-fatal failure and a default Gadget is returned, so the
// caller's comparisons still run without dereferencing an empty result.
Gadget gadget_ok(std::string_view text) {
  auto r = read_gadget(text);
  EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().message);
  return r ? *r : Gadget{};
}

// The marker text keeps an unexpected success visible as a plain string mismatch.
std::string gadget_error(std::string_view text) {
  auto r = read_gadget(text);
  return r ? "<no error>" : r.error().message;
}

TEST(JsonRules, ObjectFormReadsEachKindAndTakesMissingKeysFromTheDefault) {
  // Integers sit at the limits of their types. "Name" differs from "name" only in case and holds a
  // number, so the read would fail if keys were matched without regard to case.
  const Gadget g = gadget_ok(R"({
    "alpha_flag": false, "zulu_flag": true, "name": "", "note": "", "big": 18446744073709551615,
    "count": 9, "mid": 4294967295, "small": 255, "offset": -9223372036854775808,
    "ratio": 0.8600000143051147, "value": 40, "tags": ["b", "a", "b"], "part": {"label": "p"},
    "parts": [{"n": 1}, ["second"]], "theme": {"forest": null}, "days": ["friday"],
    "Name": 5, "unknown": {"deep": [null, {"x": 1e300}]}
  })");
  EXPECT_FALSE(g.alpha_flag);
  EXPECT_TRUE(g.zulu_flag);
  EXPECT_EQ(g.name, "");
  EXPECT_EQ(g.note, std::optional<std::string>(""));
  EXPECT_EQ(g.big, 18446744073709551615u);
  EXPECT_EQ(g.count, 9u);
  EXPECT_EQ(g.mid, 4294967295u);
  EXPECT_EQ(g.small, 255);
  EXPECT_EQ(g.offset, std::numeric_limits<std::int64_t>::min());
  // 0.8600000143051147 is 0.86f widened to double, so narrowing it must give back the same float.
  EXPECT_EQ(g.ratio, 0.86f);
  EXPECT_EQ(g.value, 40.0);
  EXPECT_EQ(g.tags, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(g.part, (Part{"p", 7}));
  // The first element is an object without a label, the second an array without n; each gap is
  // filled from Part's own defaults, "part" and 7.
  EXPECT_EQ(g.parts, (std::vector<Part>{{"part", 1}, {"second", 7}}));
  EXPECT_EQ(g.theme, ThemePreset::forest);
  EXPECT_EQ(g.days, std::vector<ScheduleDay>{ScheduleDay::friday});

  EXPECT_EQ(gadget_ok("{}"), Gadget{});
  EXPECT_EQ(gadget_ok("[]"), Gadget{});
  EXPECT_EQ(gadget_ok(R"({"note": null})").note, std::nullopt);
  // The value model keeps the last of repeated keys.
  EXPECT_EQ(gadget_ok(R"({"name": "first", "name": "last"})").name, "last");
}

TEST(JsonRules, NumbersAcrossValueKinds) {
  struct Case {
    std::string member;
    std::string error;  // empty: reads
  };
  // The parser fixes the number's kind before the field type is looked at. 18446744073709551616 is
  // one past the 64-bit range, so it arrives as a double and fails on type, while 256 for a u8 is
  // still an integer and fails on value.
  const Case cases[] = {
      {R"("big": 18446744073709551615)", ""},
      {R"("big": 30.0)", "invalid type: floating point `30.0`, expected u64"},
      {R"("big": 3e1)", "invalid type: floating point `30.0`, expected u64"},
      {R"("big": -1)", "invalid value: integer `-1`, expected u64"},
      {R"("count": -1)", "invalid value: integer `-1`, expected usize"},
      {R"("big": 18446744073709551616)", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"("small": 256)", "invalid value: integer `256`, expected u8"},
      {R"("small": -1)", "invalid value: integer `-1`, expected u8"},
      {R"("mid": 4294967296)", "invalid value: integer `4294967296`, expected u32"},
      {R"("offset": 9223372036854775808)", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("offset": 0.5)", "invalid type: floating point `0.5`, expected i64"},
      {R"("offset": 1e16)", "invalid type: floating point `1e+16`, expected i64"},
      {R"("value": "1")", "invalid type: string \"1\", expected f64"},
      {R"("ratio": null)", "invalid type: null, expected f32"},
      {R"("value": null)", "invalid type: null, expected f64"},
      {R"("zulu_flag": 1)", "invalid type: integer `1`, expected a boolean"},
      {R"("name": null)", "invalid type: null, expected a string"},
      {R"("note": 5)", "invalid type: integer `5`, expected a string"},
      {R"("tags": "06:30")", "invalid type: string \"06:30\", expected a sequence"},
      {R"("tags": ["06:30", 7])", "invalid type: integer `7`, expected a string"},
      {R"("parts": {})", "invalid type: map, expected a sequence"},
      {R"("parts": [true])", "invalid type: boolean `true`, expected struct Part"},
      {R"("part": null)", "invalid type: null, expected struct Part"},
      {R"("part": "x\u0007")", "invalid type: string \"x\\u{7}\", expected struct Part"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gadget_error("{" + c.member + "}"), c.error.empty() ? "<no error>" : c.error) << c.member;
  }
  EXPECT_EQ(gadget_ok(R"({"value": -7})").value, -7.0);
  EXPECT_EQ(gadget_ok(R"({"ratio": 1e39})").ratio, INFINITY);
  EXPECT_EQ(gadget_ok(R"({"ratio": -1e300})").ratio, -INFINITY);
  // Floats near 2^60 are 2^37 apart. This integer is one above the midpoint, so direct conversion
  // rounds up, whereas going through a double would lose that one.
  EXPECT_EQ(gadget_ok(R"({"ratio": 1152921573326323713})").ratio, 1152921642045800448.0f);
  EXPECT_EQ(gadget_ok(R"({"ratio": -16777217})").ratio, -16777216.0f);
}

TEST(JsonRules, FirstFaultyKeyInByteOrderAndBareMessages) {
  // All three keys are faulty. alpha_flag comes last both in the text and in the record's spec,
  // yet it is the one reported.
  EXPECT_EQ(gadget_error(R"({"zulu_flag": 1, "name": 2, "alpha_flag": "x"})"),
            "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(gadget_error(R"({"part": {"n": "x", "label": 5}})"), "invalid type: integer `5`, expected a string");
}

TEST(JsonRules, ArrayForm) {
  EXPECT_EQ(gadget_ok(R"({"part": ["a"]})").part, (Part{"a", 7}));
  EXPECT_EQ(gadget_ok(R"({"part": ["a", 2]})").part, (Part{"a", 2}));
  EXPECT_EQ(gadget_error(R"({"part": ["a", 2, 3]})"), "invalid length 3, expected fewer elements in array");
  // The elements before the surplus are read first.
  EXPECT_EQ(gadget_error(R"({"part": ["a", "b", 3]})"), "invalid type: string \"b\", expected i64");
  // Positions follow the order of the spec, not byte order: the first element is zulu_flag, and
  // fields past the second keep their defaults.
  const Gadget positional = gadget_ok(R"([true, "n"])");
  EXPECT_TRUE(positional.zulu_flag);
  EXPECT_EQ(positional.name, "n");
  EXPECT_EQ(positional.big, 1u);
}

TEST(JsonRules, RecordWithoutDefaultRequiresEveryKey) {
  struct Case {
    std::string value;
    std::string error;
  };
  // Missing keys are looked for in spec order, so {} names time although label sorts first. For
  // [1] the bad element is reported before the short length.
  const Case cases[] = {
      {"{}", "missing field `time`"},
      {R"({"label": "l"})", "missing field `time`"},
      {R"({"time": "t"})", "missing field `label`"},
      {"[]", "invalid length 0, expected struct Pair with 2 elements"},
      {R"(["t"])", "invalid length 1, expected struct Pair with 2 elements"},
      {"[1]", "invalid type: integer `1`, expected a string"},
      {R"(["t", "l", "x"])", "invalid length 3, expected fewer elements in array"},
      {R"({"time": "t", "label": "l", "extra": [1]})", ""},
      {"null", "invalid type: null, expected struct Pair"},
  };
  for (const auto& c : cases) {
    auto r = read_record_json(json::parse(c.value), spec_of<Pair>());
    EXPECT_EQ(r ? std::string() : r.error().message, c.error) << c.value;
  }
}

}  // namespace
}  // namespace halvoro::config::rules_test
