// The per-date content files: day overrides and the Hayom Yom dataset.

#include "src/config/readers/dataset_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvoro::config {
namespace {

// Checks two readers that turn small TOML documents into records of optional texts, one for day
// overrides and one for the Hayom Yom dataset. The matchers turn a key into its position in the
// record or into an ignore value. The parse functions return a TomlResult that holds either the
// record or an error, so the tests establish success or failure before they look inside. An absent
// key and a key with an empty value count as different results.
TEST(DatasetReaders, DayOverrideKeyPositions) {
  for (std::size_t i = 0; i < DAY_OVERRIDES_KEYS.size(); ++i) EXPECT_EQ(day_overrides_field_index(DAY_OVERRIDES_KEYS[i]), i);
  EXPECT_EQ(day_overrides_field_index("yom_chabad_he"), 0u);
  EXPECT_EQ(day_overrides_field_index("mispalelim_he"), 8u);
  EXPECT_EQ(day_overrides_field_index("bottom_status_he"), 10u);
  // Matching is exact: a capital letter, a trailing space or a mere prefix of a key is enough to
  // be ignored. The last name is a content switch in the main configuration but has no place among
  // the day overrides.
  for (const char* other : {"", "Hayom_yom_he", "ticker_text ", "hayom_yom", "show_jewish_history_panel"})
    EXPECT_EQ(day_overrides_field_index(other), DAY_OVERRIDES_IGNORE) << other;
  // The explicit length of 12 keeps the NUL after the 11 letters inside the view. Built from a
  // plain C string, the view would end at the NUL and match ticker_text.
  EXPECT_EQ(day_overrides_field_index(std::string_view("ticker_text\0", 12)), DAY_OVERRIDES_IGNORE);
  EXPECT_EQ(hayom_yom_dataset_field_index("hayom_yom_en"), 1u);
  EXPECT_EQ(hayom_yom_dataset_field_index("tehillim_he"), HAYOM_YOM_DATASET_IGNORE);
}

TEST(DatasetReaders, DayOverridesRead) {
  struct Case {
    const char* name;
    std::string file;
    // Fields left out of the initializer stay absent, so a row with {} demands that nothing at all
    // was set, not even to an empty text.
    DayOverrides expected;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"comments only", "# nothing today\n", {}},
      {"an empty text is present", "hayom_yom_he = \"\"\n", {.hayom_yom_he = ""}},
      {"an empty list is present", "mispalelim_he = []\n", {.mispalelim_he = std::vector<std::string>{}}},
      {"every key, in any order and string form",
       "bottom_status_he = 'b'\nticker_text = \"\"\"\nt\"\"\"\nmispalelim_he = [\"x\", 'y', \"x\"]\n"
       "laws_and_customs_he = '''l'''\ndaily_thought_he = \"d\"\njewish_history_he = \"j\"\n"
       "shiurei_limud_he = \"s\"\ntehillim_he = \"t\"\nhayom_yom_en = \"e\"\nhayom_yom_he = \"h\"\nyom_chabad_he = \"y\"\n",
       {"y", "h", "e", "t", "s", "j", "d", "l", std::vector<std::string>{"x", "y", "x"}, "t", "b"}},
      {"a leading line break of a multi-line string is dropped, the rest kept", "tehillim_he = \"\"\"\n  a\n\n b \"\"\"\n",
       {.tehillim_he = "  a\n\n b "}},
      {"unknown keys, tables and arrays of tables are ignored",
       "Hayom_yom_he = 1\nother = {a = 1}\n[extra]\nyom_chabad_he = 5\n[[list]]\nx = 2026-01-01\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TomlResult<DayOverrides> r = parse_day_overrides(c.file);
    // ASSERT leaves the whole test at the first failing row, which keeps the dereference below
    // from touching a result without a value. The streamed error text is evaluated only on
    // failure.
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(*r == c.expected);
  }
}

TEST(DatasetReaders, HayomYomDatasetReadsOnlyItsKeys) {
  // Both tehillim_he and the integer ticker_text belong to the day overrides. Here they are
  // unknown keys, so even the wrong type of ticker_text raises no error.
  TomlResult<HayomYomDataset> r =
      parse_hayom_yom_dataset("tehillim_he = \"t\"\nticker_text = 5\nhayom_yom_en = \" English \"\n");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->hayom_yom_en, " English ");
  EXPECT_EQ(r->hayom_yom_he, std::nullopt);
  EXPECT_TRUE(*parse_hayom_yom_dataset("") == HayomYomDataset{});
}

TEST(DatasetReaders, Errors) {
  struct Case {
    const char* name;
    std::string file;
    std::string message;
    std::size_t value_start;  // where the offending value begins
  };
  // Offsets count bytes from the start of the document. In the second row "x = 1" and its line
  // break take 6 bytes and "tehillim_he = " takes 14, so the value starts at 20. In the list row
  // the span points at the faulty element at 22, not at the bracket at 16.
  const Case cases[] = {
      {"an integer text", "tehillim_he = 5\n", "invalid type: integer `5`, expected a string", 14},
      {"a boolean text", "x = 1\ntehillim_he = true\n", "invalid type: boolean `true`, expected a string", 20},
      {"a date text", "tehillim_he = 2026-01-01\n", "invalid type: map, expected a string", 14},
      {"an inline table text", "tehillim_he = {a = \"b\"}\n", "invalid type: map, expected a string", 14},
      {"a string for the list", "mispalelim_he = \"a\"\n", "invalid type: string \"a\", expected a sequence", 16},
      {"an integer in the list", "mispalelim_he = [\"a\", 5]\n", "invalid type: integer `5`, expected a string", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TomlResult<DayOverrides> r = parse_day_overrides(c.file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    // The span is optional, so its presence must be established before its start is read.
    ASSERT_TRUE(r.error().span());
    EXPECT_EQ(r.error().span()->start, c.value_start);
    EXPECT_TRUE(r.error().text().starts_with("TOML parse error at line")) << r.error().text();
  }

  // A key written twice is a syntax error: nothing of the file is used.
  TomlResult<DayOverrides> twice = parse_day_overrides("ticker_text = \"a\"\nticker_text = \"b\"\n");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().message().find("duplicate key"), std::string::npos);

  TomlResult<HayomYomDataset> hy = parse_hayom_yom_dataset("hayom_yom_he = ['x']\n");
  ASSERT_FALSE(hy);
  EXPECT_EQ(hy.error().message(), "invalid type: sequence, expected a string");
}

TEST(DatasetReaders, BytesThatAreNotUtf8) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  // Indexes are byte positions. 0xFF can never start a UTF-8 sequence, while 0xD7 opens a two-byte
  // one that the end of input cuts short, which gives the "incomplete" wording.
  const Case cases[] = {
      {"abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
      {"hayom_yom_he = \"\xD7", "incomplete utf-8 byte sequence from index 16"},
      // UTF-16 with its byte-order mark.
      {std::string("\xFF\xFEh\0", 4), "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    TomlResult<DayOverrides> r = parse_day_overrides(c.bytes);
    ASSERT_FALSE(r);
    // The text is the bare message plus a line break, without the "TOML parse error at line"
    // heading that the type errors carry.
    EXPECT_EQ(r.error().text(), c.message + "\n");
    TomlResult<HayomYomDataset> h = parse_hayom_yom_dataset(c.bytes);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().message(), c.message);
  }
}

}  // namespace
}  // namespace halvoro::config
