#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/toml/toml.h"

namespace {

// "k12": built by appending, as GCC 12 misreads a literal + std::to_string(i) here as an
// overlapping copy (-Wrestrict).
std::string key_of(std::string_view prefix, long long i) {
  std::string out(prefix);
  out.append(std::to_string(i));
  return out;
}

toml::Value parse_valid(std::string_view text) {
  auto r = toml::parse(text);
  EXPECT_TRUE(r.has_value()) << text << "\n-> " << (r ? "" : r.error().message);
  return r ? std::move(*r) : toml::Value();
}

const toml::Value& member(const toml::Value& table, std::string_view key) {
  const toml::Value* v = table.as_table().find(key);
  if (!v) throw std::runtime_error("missing key " + std::string(key));
  return *v;
}

std::string slice(std::string_view text, toml::Span s) { return std::string(text.substr(s.start, s.end - s.start)); }

TEST(TomlParse, EntriesSortedByBytesWithKeyAndValueSpans) {
  const std::string text =
      "zeta = 1\n"
      "\"Alpha\" = 'x'\n"
      "b.\"\xD7\xA9\" = true  # comment\n"
      "[t]\n"
      "k = [1, 2]\n";
  auto doc = parse_valid(text);
  const auto& root = doc.as_table();
  std::vector<std::string> keys;
  for (const auto& e : root.entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "b", "t", "zeta"}));

  EXPECT_EQ(slice(text, root.entries[0].key_span), "\"Alpha\"");
  EXPECT_EQ(slice(text, root.entries[0].value.span()), "'x'");
  EXPECT_EQ(slice(text, root.entries[3].value.span()), "1");
  const auto& b = member(doc, "b");
  EXPECT_EQ(b.as_table().entries[0].key, "\xD7\xA9");
  EXPECT_EQ(slice(text, b.as_table().entries[0].key_span), "\"\xD7\xA9\"");
  EXPECT_EQ(slice(text, b.as_table().entries[0].value.span()), "true");
  EXPECT_EQ(slice(text, member(doc, "t").span()), "[t]");
  EXPECT_EQ(slice(text, member(member(doc, "t"), "k").span()), "[1, 2]");
  EXPECT_EQ(slice(text, member(member(doc, "t"), "k").as_array().items[1].span()), "2");
}

TEST(TomlParse, ByteOrderKeepsUpperCaseAndNonAsciiApart) {
  auto doc = parse_valid("b = 1\nB = 2\n\"\xC3\xA9\" = 3\na = 4\n\"\" = 5\n");
  std::vector<std::string> keys;
  for (const auto& e : doc.as_table().entries) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "b", "\xC3\xA9"}));
}

TEST(TomlParse, Integers) {
  struct Case {
    const char* literal;
    bool negative;
    toml::u128 magnitude;
    bool overflowed;
  };
  const toml::u128 two64 = toml::u128(1) << 64;
  const Case cases[] = {
      {"0", false, 0, false},
      {"+17", false, 17, false},
      {"-17", true, 17, false},
      {"1_000_000", false, 1000000, false},
      {"0xDEAD_beef", false, 0xDEADBEEF, false},
      {"0o755", false, 0755, false},
      {"0b1101", false, 13, false},
      {"18446744073709551615", false, two64 - 1, false},
      {"18446744073709551616", false, two64, false},
      {"-9223372036854775809", true, (toml::u128(1) << 63) + 1, false},
      {"170141183460469231731687303715884105728", false, toml::u128(1) << 127, false},
      {"-170141183460469231731687303715884105728", true, toml::u128(1) << 127, false},
      {"340282366920938463463374607431768211455", false, ~toml::u128(0), false},
      {"340282366920938463463374607431768211456", false, 0, true},
      {"-170141183460469231731687303715884105729", true, 0, true},
  };
  for (const auto& c : cases) {
    auto doc = parse_valid(std::string("v = ") + c.literal);
    const auto& i = member(doc, "v").as_integer();
    EXPECT_EQ(i.negative, c.negative) << c.literal;
    EXPECT_TRUE(i.magnitude == c.magnitude) << c.literal;
    EXPECT_EQ(i.overflowed, c.overflowed) << c.literal;
    if (!c.overflowed) {
      std::string expected = c.literal;
      if (expected.find_first_of("xob_+") == std::string::npos) {
        EXPECT_EQ(i.to_string(), expected);
      }
    }
  }
  auto doc = parse_valid("a = -9223372036854775808\nb = 9223372036854775808\nc = -1\n");
  EXPECT_TRUE(member(doc, "a").as_integer().fits_i64());
  EXPECT_EQ(member(doc, "a").as_integer().as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(member(doc, "b").as_integer().fits_i64());
  EXPECT_TRUE(member(doc, "b").as_integer().fits_u64());
  EXPECT_FALSE(member(doc, "c").as_integer().fits_u64());
}

TEST(TomlParse, Floats) {
  struct Case {
    const char* literal;
    double value;
    bool overflowed;
  };
  const Case cases[] = {
      {"3.0", 3.0, false},       {"-0.5", -0.5, false},    {"1e3", 1000.0, false},
      {"6.626e-34", 6.626e-34, false}, {"1_0.2_5", 10.25, false}, {"5E+2_2", 5e22, false},
      {"1e-400", 0.0, false},    {"-1e-400", -0.0, false}, {"1e400", 0.0, true},
      {"-1e400", 0.0, true},     {"inf", INFINITY, false}, {"-inf", -INFINITY, false},
      {"0e0", 0.0, false},       {"1e-310", 1e-310, false},
  };
  for (const auto& c : cases) {
    auto doc = parse_valid(std::string("v = ") + c.literal);
    const auto& f = member(doc, "v").as_float();
    EXPECT_EQ(f.overflowed, c.overflowed) << c.literal;
    if (!c.overflowed) {
      EXPECT_EQ(f.value, c.value) << c.literal;
      EXPECT_EQ(std::signbit(f.value), std::signbit(c.value)) << c.literal;
    }
  }
  auto doc = parse_valid("a = nan\nb = -nan\nc = +nan\n");
  EXPECT_TRUE(std::isnan(member(doc, "a").as_float().value));
  EXPECT_TRUE(std::signbit(member(doc, "b").as_float().value));
}

TEST(TomlParse, Strings) {
  struct Case {
    const char* literal;
    std::string value;
  };
  const Case cases[] = {
      {R"("a\tb\n\"\\\b\f\r")", "a\tb\n\"\\\b\f\r"},
      {R"("\u05E9\U0001F600")", "\xD7\xA9\xF0\x9F\x98\x80"},
      {R"("\e[0m")", "\x1B[0m"},
      {R"("\x41\xe9")", "A\xC3\xA9"},
      {R"('C:\path\n')", R"(C:\path\n)"},
      {"\"\"\"\nline1\r\nline2\"\"\"", "line1\nline2"},
      {"\"\"\"a \\\n   \n  b\"\"\"", "a b"},
      {"\"\"\"x\"\"\"\"\"", "x\"\""},
      {"'''\n'one' ''two''\n'''", "'one' ''two''\n"},
      {"''''quoted'''''", "'quoted''"},
      {"\"tab\there\"", "tab\there"},
  };
  for (const auto& c : cases) {
    auto doc = parse_valid(std::string("v = ") + c.literal);
    EXPECT_EQ(member(doc, "v").as_string(), c.value) << c.literal;
  }
}

TEST(TomlParse, DateTimesOfAllFourKindsAndTimesWithoutSeconds) {
  auto doc = parse_valid(
      "odt = 1979-05-27T07:32:00.999999999-07:00\n"
      "z = 1979-05-27 07:32Z\n"
      "ldt = 1979-05-27t07:32:11.5\n"
      "ld = 2024-02-29\n"
      "lt = 07:32\n"
      "lts = 23:59:60.123\n");
  const auto& odt = member(doc, "odt").as_date_time();
  EXPECT_EQ(odt.kind, toml::DateTimeKind::offset_date_time);
  EXPECT_EQ(odt.date, (toml::Date{1979, 5, 27}));
  EXPECT_EQ(odt.time, (toml::Time{7, 32, 0, 999999999}));
  EXPECT_EQ(odt.offset_minutes, -420);
  const auto& z = member(doc, "z").as_date_time();
  EXPECT_EQ(z.kind, toml::DateTimeKind::offset_date_time);
  EXPECT_EQ(z.time, (toml::Time{7, 32, 0, 0}));
  EXPECT_EQ(member(doc, "ldt").as_date_time().kind, toml::DateTimeKind::local_date_time);
  EXPECT_EQ(member(doc, "ldt").as_date_time().time.nanosecond, 500000000u);
  EXPECT_EQ(member(doc, "ld").as_date_time().kind, toml::DateTimeKind::local_date);
  EXPECT_EQ(member(doc, "lt").as_date_time().kind, toml::DateTimeKind::local_time);
  EXPECT_EQ(member(doc, "lt").as_date_time().time, (toml::Time{7, 32, 0, 0}));
  EXPECT_EQ(member(doc, "lts").as_date_time().time, (toml::Time{23, 59, 60, 123000000}));
}

TEST(TomlParse, InlineTablesAcrossLinesWithTrailingCommas) {
  const std::string text =
      "t = {\n"
      "  a = 1,  # first\n"
      "  b.c = [\n    2,\n    3,\n  ],\n"
      "}\n"
      "e = {}\n";
  auto doc = parse_valid(text);
  const auto& t = member(doc, "t");
  EXPECT_EQ(member(t, "a").as_integer().magnitude, 1u);
  EXPECT_EQ(member(member(t, "b"), "c").as_array().size(), 2u);
  EXPECT_EQ(slice(text, t.span()).front(), '{');
  EXPECT_EQ(slice(text, t.span()).back(), '}');
  EXPECT_TRUE(member(doc, "e").as_table().empty());
}

TEST(TomlParse, HeadersArraysOfTablesAndDottedKeys) {
  auto doc = parse_valid(
      "a.b.c = 1\n"
      "a.d = 2\n"
      "[x.y]\n"
      "z = 1\n"
      "[x]\n"
      "w = 2\n"
      "[[r]]\n"
      "n = 1\n"
      "[r.sub]\n"
      "q = 1\n"
      "[[r]]\n"
      "n = 2\n"
      "[fruit]\n"
      "apple.color = 'red'\n"
      "[fruit.apple.texture]\n"
      "smooth = true\n");
  EXPECT_EQ(member(member(member(doc, "a"), "b"), "c").as_integer().magnitude, 1u);
  EXPECT_EQ(member(member(doc, "x"), "w").as_integer().magnitude, 2u);
  const auto& r = member(doc, "r").as_array();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(member(member(r.items[0], "sub"), "q").as_integer().magnitude, 1u);
  EXPECT_EQ(r.items[1].as_table().find("sub"), nullptr);
  EXPECT_TRUE(member(member(member(member(doc, "fruit"), "apple"), "texture"), "smooth").as_boolean());
}

TEST(TomlParse, TablesSpanTheHeaderOrKeyThatMadeThem) {
  const std::string text = "x.y = 1\n[a.b]\n[[r]]\n[[r]]\nk = 1\n[a]\n";
  auto doc = parse_valid(text);
  EXPECT_EQ(slice(text, member(doc, "x").span()), "x");
  EXPECT_EQ(slice(text, member(member(doc, "a"), "b").span()), "[a.b]");
  // A table first made as a parent takes the span of its own header once it gets one.
  EXPECT_EQ(slice(text, member(doc, "a").span()), "[a]");
  const auto& r = member(doc, "r").as_array();
  EXPECT_EQ(r.items[0].span(), (toml::Span{14, 19}));
  EXPECT_EQ(r.items[1].span(), (toml::Span{20, 25}));
}

TEST(TomlParse, ByteOrderMarkIsSkippedAndSpansCountIt) {
  const std::string text = "\xEF\xBB\xBFk = 'v'\n";
  auto doc = parse_valid(text);
  EXPECT_EQ(doc.as_table().entries[0].key_span, (toml::Span{3, 4}));
  EXPECT_EQ(member(doc, "k").span(), (toml::Span{7, 10}));
}

// Tables beyond a handful of keys are looked up by hash: every key is still found and sorted, and a
// key written twice is still refused, whether the table is the root, a header's, a dotted one or
// inline.
TEST(TomlParse, LargeTablesFindEveryKeyAndRefuseRepeats) {
  auto keys = [](std::string_view prefix, int n, std::string_view separator) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(prefix) + std::to_string(i) + " = " + std::to_string(i) + std::string(separator);
    return out;
  };
  std::string tables;
  for (int i = 0; i < 50; ++i) tables += key_of("[u", i) + "]\n";

  const std::string text = keys("k", 60, "\n") + "[t]\n" + keys("d.k", 60, "\n") + "[s]\ni = {" + keys("k", 60, ", ") + "z = 0}\n";
  const toml::Value doc = parse_valid(text);
  for (const toml::Value* table : {&doc, &member(member(doc, "t"), "d"), &member(member(doc, "s"), "i")}) {
    const auto& entries = table->as_table().entries;
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const toml::Entry& a, const toml::Entry& b) { return a.key < b.key; }));
    for (int i = 0; i < 60; ++i) EXPECT_EQ(member(*table, key_of("k", i)).as_integer().as_i64(), i);
  }

  struct Case {
    std::string text;
    std::string at;  // text the span starts with
  };
  const Case cases[] = {
      {keys("k", 40, "\n") + "a = 1\n" + keys("m", 40, "\n") + "a = 2\n", "a = 2"},
      {"[t]\n" + keys("k", 40, "\n") + "k17 = 2\n", "k17 = 2"},
      {"[t]\nx = 1\n" + tables + "[t]\n", "t]\n"},
      {"[t]\n" + keys("k", 40, "\n") + "a.b = 1\n[t.a]\n", "a]"},
      {"[t]\n" + keys("d.k", 40, "\n") + "d.k39 = 1\n", "k39 = 1"},
      {"t = {" + keys("k", 40, ", ") + "k3 = 9}\n", "k3 = 9"},
  };
  for (const auto& c : cases) {
    auto r = toml::parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, "duplicate key") << c.text;
    EXPECT_EQ(c.text.substr(r.error().span.start, c.at.size()), c.at) << c.text;
  }
}

TEST(TomlParse, SyntaxErrorsCarryMessageAndSpan) {
  struct Case {
    std::string text;
    std::string message;
    std::string at;  // text the span starts with
  };
  const Case cases[] = {
      {"a = 1\na = 2\n", "duplicate key", "a = 2"},
      {"[t]\nx = 1\n[t]\n", "duplicate key", "t]\n"},
      {"t = {x = 1}\n[t]\n", "duplicate key", "t]\n"},
      {"t = {x = 1}\nt.y = 2\n", "duplicate key", "t.y"},
      {"[t.u]\n[t]\nu.v = 1\n", "duplicate key", "u.v"},
      {"[fruit]\napple.color = 1\n[fruit.apple]\n", "duplicate key", "apple]"},
      {"a = [1]\n[[a]]\n", "duplicate key", "a]]"},
      {"[[a]]\n[a]\n", "duplicate key", "a]\n"},
      {"a = 1\n[a.b]\n", "duplicate key", "a.b"},
      {"x = \n", "expected a value", "\n"},
      {"x = 1 2\n", "expected a newline after the value", "2"},
      {"x = \"abc\n", "unterminated string", "\"abc"},
      {"x = \"\\q\"\n", "invalid escape sequence", "\\q"},
      {"x = \"\\x4\"\n", "invalid escape sequence", "\\x4"},
      {"x = \"\\uD800\"\n", "invalid unicode scalar value", "\\uD800"},
      {"x = 012\n", "leading zeros are not allowed", "012"},
      {"x = 1__2\n", "an underscore must stand between digits", "_"},
      {"x = 2023-02-29\n", "invalid date", "2023"},
      {"x = 24:00\n", "invalid time", "24:00"},
      {"x = [1 2]\n", "expected `,` or `]` in an array", "2]"},
      {"x = {a = 1 b = 2}\n", "expected `,` or `}` in an inline table", "b ="},
      {"x = 'a\x01'\n", "control character in a string", "\x01"},
      {"x = 1 # \x7F\n", "control character in a comment", "\x7F"},
      {"x = 1\r", "expected a newline after the value", "\r"},
      {"x = \xFF\n", "invalid UTF-8", "\xFF"},
      {"= 1\n", "invalid key", "= 1"},
      {"[a\n", "expected `]`", "\n"},
      {"x = tru\n", "invalid value", "tru"},
  };
  for (const auto& c : cases) {
    auto r = toml::parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
    EXPECT_EQ(c.text.substr(r.error().span.start, c.at.size()), c.at) << c.text;
    EXPECT_LE(r.error().span.start, r.error().span.end) << c.text;
  }
}

TEST(TomlParse, RunawayNestingIsAnErrorNotACrash) {
  for (std::string open : {"[", "{a="}) {
    std::string text = "x = ";
    for (int i = 0; i < 100000; ++i) text += open;
    auto r = toml::parse(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "nesting too deep");
  }
  std::string dotted = "x";
  for (int i = 0; i < 5000; ++i) dotted += ".x";
  auto r = toml::parse(dotted + " = 1\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "nesting too deep");
  r = toml::parse("[" + dotted + "]\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "nesting too deep");

  std::string fine = "x = ";
  for (int i = 0; i < 100; ++i) fine += "[";
  for (int i = 0; i < 100; ++i) fine += "]";
  EXPECT_TRUE(toml::parse(fine).has_value());
}

TEST(TomlParse, LargeTablesStayFastAndSorted) {
  std::string text;
  for (int i = 20000; i > 0; --i) text += key_of("k", i) + " = " + std::to_string(i) + "\n";
  auto doc = parse_valid(text);
  const auto& entries = doc.as_table().entries;
  ASSERT_EQ(entries.size(), 20000u);
  for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1].key, entries[i].key);
  EXPECT_EQ(member(doc, "k777").as_integer().magnitude, 777u);
  auto dup = toml::parse(text + "k19999 = 0\n");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message, "duplicate key");
}

// A table's entries are sorted where they were written when they lie side by side, and gathered
// when other entries came between them; large tables are merged from their ascending runs.
// Whatever the path, every table comes out in byte order with each key findable.
TEST(TomlParse, TablesComeOutSortedWhereverAndInWhateverOrderTheirKeysWereWritten) {
  auto numbered = [](int n, int order) {
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) ids[i] = i;
    if (order == 1) std::reverse(ids.begin(), ids.end());
    if (order == 2) {
      std::uint32_t state = 12345;  // a fixed shuffle
      for (int i = n - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(ids[i], ids[state % static_cast<std::uint32_t>(i + 1)]);
      }
    }
    return ids;
  };
  struct Layout {
    const char* name;
    std::string (*write)(const std::vector<int>& ids);
    const toml::Value& (*table)(const toml::Value& doc);
  };
  const Layout layouts[] = {
      {"pairs at the top",
       [](const std::vector<int>& ids) {
         std::string t;
         for (int i : ids) t += key_of("k", i) + " = " + std::to_string(i) + "\n";
         return t;
       },
       [](const toml::Value& doc) -> const toml::Value& { return doc; }},
      {"tables made by headers",
       [](const std::vector<int>& ids) {
         std::string t;
         for (int i : ids) t += key_of("[k", i) + "]\nv = " + std::to_string(i) + "\n";
         return t;
       },
       [](const toml::Value& doc) -> const toml::Value& { return doc; }},
      {"pairs with dotted tables between them",
       [](const std::vector<int>& ids) {
         std::string t = "[t]\n";
         for (int i : ids) t += key_of("k", i) + " = " + std::to_string(i) + key_of("\nd", i) + ".x = 1\n";
         return t;
       },
       [](const toml::Value& doc) -> const toml::Value& { return member(doc, "t"); }},
      {"an inline table",
       [](const std::vector<int>& ids) {
         std::string t = "t = {";
         for (int i : ids) t += key_of("k", i) + " = " + std::to_string(i) + ", ";
         return t + "z = {a.b = 1}}\n";
       },
       [](const toml::Value& doc) -> const toml::Value& { return member(doc, "t"); }},
  };
  for (const Layout& layout : layouts) {
    for (int n : {5, 100, 1000, 5000}) {
      for (int order : {0, 1, 2}) {
        const auto ids = numbered(n, order);
        const toml::Value doc = parse_valid(layout.write(ids));
        const toml::Value& table = layout.table(doc);
        const auto& entries = table.as_table().entries;
        const std::string where = std::string(layout.name) + ", " + std::to_string(n) + " keys, order " + std::to_string(order);
        bool sorted = true;
        for (std::size_t i = 1; i < entries.size(); ++i) sorted = sorted && entries[i - 1].key < entries[i].key;
        EXPECT_TRUE(sorted) << where;
        int wrong = 0;
        for (int i : ids) {
          const toml::Value* v = table.as_table().find(key_of("k", i));
          if (v == nullptr) {
            ++wrong;
            continue;
          }
          const toml::Value& number = v->is_table() ? member(*v, "v") : *v;
          if (number.as_integer().as_i64() != i) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << where;
      }
    }
  }
}

// Plain decimal integers are read straight from the text; whatever they run into decides whether
// they are integers at all, as for every other number.
TEST(TomlParse, PlainIntegersEndWhereEveryNumberEnds) {
  struct Case {
    const char* literal;
    const char* error;  // nullptr: an integer of magnitude `magnitude`
    toml::u128 magnitude;
    bool negative;
  };
  const Case cases[] = {
      {"9999999999999999999", nullptr, 9999999999999999999ull, false},
      {"99999999999999999999", nullptr, toml::u128(9999999999999999999ull) * 10 + 9, false},
      {"-0", nullptr, 0, true},
      {"+0", nullptr, 0, false},
      {"7", nullptr, 7, false},
      {"00", "leading zeros are not allowed", 0, false},
      {"12a", "invalid number", 0, false},
      {"12.", "expected a digit after the decimal point", 0, false},
      {"12_", "an underscore must stand between digits", 0, false},
      {"12+", "invalid number", 0, false},
  };
  for (const Case& c : cases) {
    auto r = toml::parse(std::string("v = ") + c.literal + "\n");
    if (c.error != nullptr) {
      ASSERT_FALSE(r.has_value()) << c.literal;
      EXPECT_EQ(r.error().message, c.error) << c.literal;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.literal;
    const auto& i = member(*r, "v").as_integer();
    EXPECT_TRUE(i.magnitude == c.magnitude) << c.literal;
    EXPECT_EQ(i.negative, c.negative) << c.literal;
    EXPECT_EQ(member(*r, "v").span(), (toml::Span{4, 4 + std::strlen(c.literal)})) << c.literal;
  }
  auto floats = parse_valid("a = 12e3\nb = 12.5\n");
  EXPECT_EQ(member(floats, "a").as_float().value, 12000.0);
  EXPECT_EQ(member(floats, "b").as_float().value, 12.5);
}

TEST(TomlParse, ManyTopLevelTablesKeepEveryTableFindable) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += key_of("[t", i) + "]\nv = " + std::to_string(i) + "\n";
  text += "[t17.sub]\nw = 1\n";
  auto doc = parse_valid(text);
  ASSERT_EQ(doc.as_table().size(), 5000u);
  for (int i : {0, 8, 9, 31, 32, 4999}) {
    EXPECT_EQ(member(doc, key_of("t", i)).as_table().find("v")->as_integer().magnitude, static_cast<unsigned>(i));
  }
  EXPECT_NE(member(doc, "t17").as_table().find("sub"), nullptr);
  for (const char* again : {"[t0]\n", "[t4999]\n", "[t2500]\n"}) {
    auto dup = toml::parse(text + again);
    ASSERT_FALSE(dup.has_value()) << again;
    EXPECT_EQ(dup.error().message, "duplicate key");
  }
}

}  // namespace
