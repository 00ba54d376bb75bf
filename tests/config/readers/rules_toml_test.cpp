/*
 * Checks the TOML side of the record rules: what a document reads to, and the message, key path,
 * span and rendered text when it is refused. A document goes through read_toml_document with the
 * Gadget spec, which parses and reads in one call, so syntax faults and type faults come back
 * through the same error type. Pair, which has no defaults, is instead read from a single value
 * with read_record_toml after a separate toml::parse. Spans are byte offsets into the source, so
 * tests keep the text in a variable where they cut it with slice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/readers/rules_records.h"
#include "src/config/readers/toml_rules.h"

namespace halvoro::config::rules_test::toml_form {
namespace {

TomlResult<Gadget> read_gadget(std::string_view text) { return read_toml_document(text, spec_of<Gadget>()); }

// On failure the full error text, with position and source line, goes into the test log; the
// default Gadget returned then lets the remaining checks run.
Gadget gadget_ok(std::string_view text) {
  auto r = read_gadget(text);
  EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().text());
  return r ? *r : Gadget{};
}

// Takes message() rather than text(), so expected strings need no position or source excerpt.
std::string gadget_error(std::string_view text) {
  auto r = read_gadget(text);
  if (r) return "<no error>";
  return r.error().message();
}

// The span is half-open: start is the first byte and end is one past the last, so the length is
// end - start. An error without a span gives a marker instead of an empty string.
std::string slice(std::string_view text, const std::optional<toml::Span>& span) {
  if (!span) return "<no span>";
  return std::string(text.substr(span->start, span->end - span->start));
}

TEST(TomlRules, TableFormReadsEachKindAndTakesMissingKeysFromTheDefault) {
  // The [[parts]] blocks must stay last, because any key written after such a header belongs to
  // that element and no longer to the document's root. The unknown table holds a date and an
  // integer beyond 64 bits, neither of which disturbs the read.
  const Gadget g = gadget_ok(R"(
alpha_flag = false
zulu_flag = true
name = ""
note = ""
big = 18446744073709551615
count = 9
mid = 4294967295
small = 255
offset = -9223372036854775808
ratio = 0.86
value = 40
tags = ["b", "a", "b"]
part = { label = "p" }
theme = "forest"
days = ["friday", { saturday = {} }]
unknown = { deep = [1, { x = 1979-05-27 }], big = 18446744073709551616 }

[[parts]]
n = 1
[[parts]]
label = "second"
)");
  EXPECT_FALSE(g.alpha_flag);
  EXPECT_TRUE(g.zulu_flag);
  EXPECT_EQ(g.name, "");
  EXPECT_EQ(g.note, std::optional<std::string>(""));
  EXPECT_EQ(g.big, 18446744073709551615u);
  EXPECT_EQ(g.count, 9u);
  EXPECT_EQ(g.mid, 4294967295u);
  EXPECT_EQ(g.small, 255);
  EXPECT_EQ(g.offset, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(g.ratio, 0.86f);
  EXPECT_EQ(g.value, 40.0);
  EXPECT_EQ(g.tags, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(g.part, (Part{"p", 7}));
  // Each [[parts]] header adds one element. The first gives just n and the second just label, so
  // the other half comes from Part's defaults.
  EXPECT_EQ(g.parts, (std::vector<Part>{{"part", 1}, {"second", 7}}));
  EXPECT_EQ(g.theme, ThemePreset::forest);
  // A variant may be written as a plain string or as a table whose single key is its name.
  EXPECT_EQ(g.days, (std::vector<ScheduleDay>{ScheduleDay::friday, ScheduleDay::saturday}));

  EXPECT_EQ(gadget_ok(""), Gadget{});
  // A [part] header with nothing under it still makes a table, and reading it gives the default
  // Part.
  const Gadget partial = gadget_ok("name = 'n'\n[part]\n");
  Gadget expected;
  expected.name = "n";
  EXPECT_EQ(partial, expected);
  EXPECT_EQ(partial.note, std::nullopt);
}

TEST(TomlRules, NumbersAcrossFieldTypes) {
  struct Case {
    std::string line;
    std::string error;  // empty: reads
  };
  // Integers are sorted by size before the field is considered. Up to 64 bits the message shows
  // the plain number, above that it adds `as i128`, and from 2^127 on `as u128`. 2^128 no longer
  // fits and gives the overflow message even for a string field. Floats behave likewise at the
  // top, where 1e400 is refused, but 1e-400 is accepted.
  const Case cases[] = {
      {"big = 18446744073709551615", ""},
      {"big = -1", "invalid value: integer `-1`, expected u64"},
      {"count = -1", "invalid value: integer `-1`, expected usize"},
      {"small = 256", "invalid value: integer `256`, expected u8"},
      {"small = -0", ""},
      {"mid = 4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"offset = 9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"big = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected u64"},
      {"offset = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected i64"},
      {"offset = -9223372036854775809", "invalid type: integer `-9223372036854775809` as i128, expected i64"},
      {"value = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected f64"},
      {"ratio = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected f32"},
      {"zulu_flag = 18446744073709551616", "invalid type: integer `18446744073709551616` as i128, expected a boolean"},
      {"big = 170141183460469231731687303715884105727",
       "invalid type: integer `170141183460469231731687303715884105727` as i128, expected u64"},
      {"big = 170141183460469231731687303715884105728",
       "invalid type: integer `170141183460469231731687303715884105728` as u128, expected u64"},
      {"big = 340282366920938463463374607431768211456", "integer number overflowed"},
      {"name = 340282366920938463463374607431768211456", "integer number overflowed"},
      {"big = 3.0", "invalid type: floating point `3.0`, expected u64"},
      {"offset = 72.0", "invalid type: floating point `72.0`, expected i64"},
      {"value = 1e400", "floating-point number overflowed"},
      {"ratio = -1e400", "floating-point number overflowed"},
      {"tags = [1e400]", "floating-point number overflowed"},
      {"value = 1e-400", ""},
      {"zulu_flag = 1", "invalid type: integer `1`, expected a boolean"},
      {"name = 1.5", "invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(gadget_error(c.line + "\n"), c.error.empty() ? "<no error>" : c.error) << c.line;

  EXPECT_EQ(gadget_ok("value = 1e-400").value, 0.0);
  // The underflowed value keeps its sign. An equality check could not show this, since -0.0 equals
  // 0.0.
  EXPECT_TRUE(std::signbit(gadget_ok("value = -1e-400").value));
  EXPECT_EQ(gadget_ok("value = -7").value, -7.0);
  // NaN compares unequal to itself, so the check needs isnan.
  EXPECT_TRUE(std::isnan(gadget_ok("ratio = nan").ratio));
  EXPECT_EQ(gadget_ok("ratio = -inf").ratio, -INFINITY);
  // Finite doubles beyond the float range narrow to an infinity of their sign.
  EXPECT_EQ(gadget_ok("ratio = 1e39").ratio, INFINITY);
  EXPECT_EQ(gadget_ok("ratio = -1e39").ratio, -INFINITY);
  // The literal is slightly larger than the greatest float but still nearer to it than to the next
  // step up, so it rounds down instead of becoming infinite.
  EXPECT_EQ(gadget_ok("ratio = 3.4028235e38").ratio, std::numeric_limits<float>::max());
  // 2^60 + 2^36 + 1 lies just above halfway between two floats; through a double it would land on
  // the midpoint and round down to 2^60.
  EXPECT_EQ(gadget_ok("ratio = 1152921573326323713").ratio, 1152921642045800448.0f);
  // 16777217 is 2^24 + 1, exactly halfway between two floats; the tie goes to the even one,
  // 16777216.
  EXPECT_EQ(gadget_ok("ratio = -16777217").ratio, -16777216.0f);
}

TEST(TomlRules, FoundTexts) {
  struct Case {
    std::string literal;
    std::string found;
  };
  // Floats are spelled out without an exponent and with at least one decimal, unlike the JSON
  // messages: 1.5e17 becomes 150000000000000000.0. Hexadecimal integers are shown in decimal, the
  // sign of a NaN is dropped, and dates and times count as maps.
  const Case cases[] = {
      {"30.0", "floating point `30.0`"},
      {"0.5", "floating point `0.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"nan", "floating point `NaN`"},
      {"-nan", "floating point `NaN`"},
      {"inf", "floating point `inf`"},
      {"-inf", "floating point `-inf`"},
      {"1e300", "floating point `1" + std::string(300, '0') + ".0`"},
      {"1.5e17", "floating point `150000000000000000.0`"},
      {"1e-7", "floating point `0.0000001`"},
      {"-2.5e-10", "floating point `-0.00000000025`"},
      {"0x10", "integer `16`"},
      {"-3", "integer `-3`"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"1979-05-27", "map"},
      {"07:30", "map"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    // Every literal is given to a string field, and none of them is a string, so each row is
    // certain to fail and show its found text.
    EXPECT_EQ(gadget_error("name = " + c.literal), "invalid type: " + c.found + ", expected a string") << c.literal;
  }
}

TEST(TomlRules, StringFoundTextEscapesWhatDoesNotPrint) {
  struct Case {
    std::string literal;
    std::string quoted;
  };
  const Case cases[] = {
      {R"("a\"b\\c'd")", R"("a\"b\\c'd")"},
      {R"("\u0000\t\r\n")", R"("\0\t\r\n")"},
      {R"("\u0007\u001b\u007f\u0085")", R"("\u{7}\u{1b}\u{7f}\u{85}")"},           // Cc
      {R"("\u200b\u200e\ufeff\u00ad")", R"("\u{200b}\u{200e}\u{feff}\u{ad}")"},    // Cf
      {R"("\ue000\U000F0000")", R"("\u{e000}\u{f0000}")"},                         // Co
      {R"("\u0378\U000E0080")", R"("\u{378}\u{e0080}")"},                          // Cn
      {R"("\u2028\u2029")", R"("\u{2028}\u{2029}")"},                              // Zl, Zp
      {R"("a b\u00a0c\u3000")", R"("a b\u{a0}c\u{3000}")"},                        // Zs but the space
      {"\"\xD7\xA9\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D\"", "\"\xD7\xA9\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D\""},
      {R"("\u05b8x\u0301")", "\"\xD6\xB8x\xCC\x81\""},                             // combining marks stay
      {R"("\U0001F600")", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gadget_error("zulu_flag = " + c.literal), "invalid type: string " + c.quoted + ", expected a boolean")
        << c.literal;
  }
}

TEST(TomlRules, FirstFaultyKeyInByteOrderIsReportedWithKeyPathAndSpan) {
  // Every line here is faulty. The reported key is neither first in the text nor first in the
  // record's spec; it is first in byte order.
  const std::string text = "zulu_flag = 1\nalpha_flag = 'x'\nname = 2\n";
  auto r = read_gadget(text);
  // Stops the test when the read succeeds, since calling error() on a success is not allowed.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"alpha_flag"}));
  // The span of a string includes its quotes.
  EXPECT_EQ(slice(text, r.error().span()), "'x'");

  const std::string nested = "[part]\nn = 'x'\nlabel = 5\n";
  r = read_gadget(nested);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid type: integer `5`, expected a string");
  // The path runs from the outermost key inwards. label is reported before n although n comes
  // first in the text.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"part", "label"}));
  EXPECT_EQ(slice(nested, r.error().span()), "5");

  // A list element's fault carries the list's key and the element's span.
  const std::string list = "tags = ['a', 7]\n";
  r = read_gadget(list);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid type: integer `7`, expected a string");
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"tags"}));
  EXPECT_EQ(slice(list, r.error().span()), "7");

  const std::string rules = "[[parts]]\n[[parts]]\nn = 1.5\n";
  r = read_gadget(rules);
  ASSERT_FALSE(r);
  // The path has no element index, so the span is what shows that the second [[parts]] block is
  // meant.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"parts", "n"}));
  EXPECT_EQ(slice(rules, r.error().span()), "1.5");
}

TEST(TomlRules, UnknownKeysAreSkippedButTheirNumberLimitsStillCount) {
  // The last big falls under [other], so it is not the record's field. Its value exceeds 64 bits
  // but fits in 128, which is enough for a skipped number.
  EXPECT_EQ(gadget_ok("Name = 5\n[other]\nx = [1, {y = 'z'}, 1979-05-27T00:00:00Z, nan]\nbig = -18446744073709551617\n"),
            Gadget{});
  // There are two faults: c holds 2^128, one more than 128 bits can carry, and d is beyond the
  // double range. The one under b is reported, and its path includes the unknown keys.
  const std::string text = "[unknown]\na = 1\nb = { c = [0, 340282366920938463463374607431768211456] }\nd = 1e999\n";
  auto r = read_gadget(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "integer number overflowed");
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"unknown", "b", "c"}));
  EXPECT_EQ(slice(text, r.error().span()), "340282366920938463463374607431768211456");
  EXPECT_EQ(gadget_error("junk = [1e999]\n"), "floating-point number overflowed");
}

TEST(TomlRules, RecordShapes) {
  // Array form in key order; a short array keeps the defaults; surplus elements are not even read.
  EXPECT_EQ(gadget_ok("part = ['a']").part, (Part{"a", 7}));
  EXPECT_EQ(gadget_ok("part = ['a', 2, 'surplus', 1e999]").part, (Part{"a", 2}));
  EXPECT_EQ(gadget_ok("part = []").part, Part{});
  const std::string bad_element = "part = ['a', 'b']";
  auto r = read_gadget(bad_element);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid type: string \"b\", expected i64");
  // An element of the array form is reported under the record's key, without the name of the field
  // it was meant for; the span picks out the element.
  EXPECT_EQ(r.error().keys(), (std::vector<std::string>{"part"}));
  EXPECT_EQ(slice(bad_element, r.error().span()), "'b'");
  // A date-time (any of the four kinds) stands for the all-default record.
  for (const char* dt : {"1979-05-27T07:32:00Z", "1979-05-27T07:32", "1979-05-27", "07:32"}) {
    // The same date-time is tried as a field's value and as a list element, and the list must then
    // hold exactly one default Part.
    Gadget g = gadget_ok(std::string("part = ") + dt + "\nparts = [" + dt + "]\n");
    EXPECT_EQ(g.part, Part{}) << dt;
    EXPECT_EQ(g.parts, std::vector<Part>{Part{}}) << dt;
  }
  EXPECT_EQ(gadget_error("part = 'x'"), "invalid type: string \"x\", expected struct Part");
  EXPECT_EQ(gadget_error("part = 1"), "invalid type: integer `1`, expected struct Part");
  EXPECT_EQ(gadget_error("parts = [true]"), "invalid type: boolean `true`, expected struct Part");
  EXPECT_EQ(gadget_error("parts = { n = 1 }"), "invalid type: map, expected a sequence");
  // A date-time is accepted where a record is expected, but a list or a string field sees it as a
  // map and refuses it.
  EXPECT_EQ(gadget_error("parts = 1979-05-27"), "invalid type: map, expected a sequence");
  EXPECT_EQ(gadget_error("name = 1979-05-27"), "invalid type: map, expected a string");
  EXPECT_EQ(gadget_error("tags = 'x'"), "invalid type: string \"x\", expected a sequence");
}

TEST(TomlRules, RecordWithoutDefaultRequiresEveryKey) {
  struct Case {
    std::string value;
    std::string error;
  };
  // The date-time acts as a record with no keys, so without defaults it fails on time, just as {}
  // does. Surplus elements are ignored here, whereas the JSON form rejects them.
  const Case cases[] = {
      {"{}", "missing field `time`"},
      {"{ label = 'l' }", "missing field `time`"},
      {"{ time = 't' }", "missing field `label`"},
      {"1979-05-27", "missing field `time`"},
      {"[]", "invalid length 0, expected struct Pair with 2 elements"},
      {"['t']", "invalid length 1, expected struct Pair with 2 elements"},
      {"[1]", "invalid type: integer `1`, expected a string"},
      {"{ time = 't', label = 'l', extra = 1 }", ""},
      {"['t', 'l', 'ignored']", ""},
  };
  for (const auto& c : cases) {
    // TOML has no bare top-level value, so the case is wrapped under a key and looked up again
    // after parsing.
    const std::string text = "p = " + c.value + "\n";
    auto doc = toml::parse(text);
    ASSERT_TRUE(doc) << text;
    auto r = read_record_toml(*doc->as_table().find("p"), spec_of<Pair>());
    EXPECT_EQ(r ? std::string() : r.error().message(), c.error) << c.value;
    // Errors without a span of their own point at the record's value.
    if (!r && c.error.find("integer") == std::string::npos) {
      // The prefix "p = " is four bytes long, so the expected start is 4. The row with an integer
      // element is left out because its span points at the element, one byte further on.
      EXPECT_EQ(r.error().span()->start, text.find(c.value)) << c.value;
    }
  }
}

TEST(TomlRules, DocumentsOfTheNewerTomlVersion) {
  const Gadget g = gadget_ok(
      "\xEF\xBB\xBF"
      "name = \"\\e[1m\\x41\\xe9\"\n"
      "part = {\n"
      "  label = 'multi-line',  # comments inside\n"
      "  n = 3,\n"
      "}\n"
      "parts = [ 07:30, { n = 2, }, ]\n");
  // \e gives the single byte 1B, while \xe9 names a code point and so becomes two bytes in UTF-8.
  EXPECT_EQ(g.name, "\x1B[1mA\xC3\xA9");
  EXPECT_EQ(g.part, (Part{"multi-line", 3}));
  EXPECT_EQ(g.parts, (std::vector<Part>{Part{}, Part{"part", 2}}));

  // Spans keep counting the byte-order mark.
  auto r = read_gadget("\xEF\xBB\xBFsmall = 300\n");
  ASSERT_FALSE(r);
  // The mark takes 3 bytes and "small = " takes 8, so the value starts at byte 11 and its three
  // digits end at 14. Columns count characters, not bytes: the mark is one, so the value stands in
  // column 10.
  EXPECT_EQ(r.error().span(), (toml::Span{11, 14}));
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 1, column 10\n"
            "  |\n"
            "1 | \xEF\xBB\xBFsmall = 300\n"
            "  |          ^^^\n"
            "invalid value: integer `300`, expected u8\n");
}

TEST(TomlRules, SyntaxErrorsComeWithTheirPositionAndTheSource) {
  // The position is that of the second name key, and the carets cover its four letters rather than
  // the whole line.
  auto r = read_gadget("name = 'a'\nname = 'b'\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 2, column 1\n"
            "  |\n"
            "2 | name = 'b'\n"
            "  | ^^^^\n"
            "duplicate key\n");
  // A syntax error carries its position but no key path, unlike the type faults above.
  EXPECT_TRUE(r.error().keys().empty());
}

}  // namespace
}  // namespace halvoro::config::rules_test::toml_form
