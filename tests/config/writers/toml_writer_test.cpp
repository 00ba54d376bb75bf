/*
 * Checks the TOML text written from an AppConfig in the pretty and compact layouts, from whole
 * golden documents down to the form chosen for a single string. Most tests change a few fields,
 * call write and compare either one block, cut out with the block helper, or a passage of the
 * document. Several then parse the text with toml++ to show that it also reads back as the same
 * values, since matching the expected spelling alone would not prove that. The last test covers
 * the values for which the writer returns an error instead of a document.
 */
#include "src/config/toml_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "config/writers/writer_test_support.h"

namespace halvoro::config {
namespace {

using writer_test::block;
using writer_test::golden;

// An error is recorded as a failure and the test goes on with an empty text. A later check that
// something is absent may then pass, but the test has already failed.
std::string write(const AppConfig& c, TomlLayout layout) {
  auto text = write_app_config_toml(c, layout);
  if (!text) ADD_FAILURE() << text.error().to_string();
  return text.value_or("");
}

TEST(TomlWriter, DefaultConfigurationMatchesTheGoldenDocuments) {
  const AppConfig c = AppConfig::defaults();
  const std::string pretty = write(c, TomlLayout::pretty);
  const std::string compact = write(c, TomlLayout::compact);
  EXPECT_EQ(pretty, golden("default_pretty.toml"));
  EXPECT_EQ(compact, golden("default_compact.toml"));
  // The same configuration gives the same bytes every time (the unsaved-changes test relies on it).
  EXPECT_EQ(write(c, TomlLayout::compact), compact);
  // An independent TOML reader accepts both and sees the same tables.
  for (const std::string* doc : {&pretty, &compact}) {
    toml::parse_result parsed = toml::parse(*doc);
    // The parsed tables may only be used after a successful parse, hence the fatal check.
    ASSERT_TRUE(parsed) << parsed.error().description();
    EXPECT_EQ(parsed["classes"]["items"].as_array()->size(), 4u);
    // value() returns an optional, so a missing or mistyped entry compares unequal to the expected
    // text.
    EXPECT_EQ(parsed["classes"]["items"][2]["label_he"].value<std::string>(),
              c.classes.items[2].label_he);
    // The float 0.86f is written with its own short digits and so reads back as the double 0.86,
    // not as the widened 0.8600000143051147 that the JSON form carries.
    EXPECT_EQ(parsed["branding"]["background_opacity"].value<double>(), 0.86);
  }
}

// The cases show how the form is chosen. Plain text takes double quotes, and a double quote or
// backslash moves it to single quotes. If it holds a single quote too, the tripled forms are used,
// with single quotes where there is a backslash or a run of three double quotes. A line feed also
// calls for a tripled form, while a carriage return or other control character needs a form with
// escapes.
TEST(TomlWriter, StringForms) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // TOML drops a line feed right after a tripled opening quote, so multi-line forms start with an
  // extra one and a leading line feed in the text survives. Up to two quotes may touch the closing
  // three, so a text ending in two gives five in a row. In longer runs every third quote is
  // escaped: five become two, an escaped one and two more. Texts with a zero byte pass their
  // length, since a bare literal would end there.
  const Case cases[] = {
      {"plain", "New York, NY", R"("New York, NY")"},
      {"empty", "", R"("")"},
      {"tab only needs an escape", "a\tb", R"("a\tb")"},
      {"Hebrew with niqqud stays raw", "\xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D",
       "\"\xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D\""},
      {"single quote in a basic string", "it's", R"("it's")"},
      {"double quote: literal", "say \"hi\"", R"('say "hi"')"},
      {"backslash path: literal", R"(C:\fonts\David.ttf)", R"('C:\fonts\David.ttf')"},
      {"run of three double quotes: literal", R"(a"""b)", R"('a"""b')"},
      {"both quotes on one line", R"(it's "x")", R"("""it's "x"""")"},
      {"both quotes ending in two quotes", R"(it's "")", R"("""it's """"")"},
      {"three single quotes and a double quote", R"(a'''b")", R"("""a'''b"""")"},
      {"both quotes and a backslash: multi-line literal", R"(it's "C:\")", R"('''it's "C:\"''')"},
      {"multi-line literal ending in two quotes", R"(C:\ it's '')", R"('''C:\ it's ''''')"},
      {"run of three double quotes with a single quote", R"(it's a"""b)", R"('''it's a"""b''')"},
      {"paragraphs", "line one\nline two", "\"\"\"\nline one\nline two\"\"\""},
      {"leading line feed is kept", "\nx", "\"\"\"\n\nx\"\"\""},
      {"paragraphs with a tab", "a\n\tb", "\"\"\"\na\n\\tb\"\"\""},
      {"paragraphs with a backslash", "a\\\nb", "'''\na\\\nb'''"},
      {"CRLF", "a\r\nb\r\n", "\"\"\"\na\\r\nb\\r\n\"\"\""},
      {"lone CR", "a\rb", R"("a\rb")"},
      {"DEL", "a\x7F", R"("a\u007F")"},
      {"other controls", std::string("\x01\x1B\b\f\0", 5), R"("\u0001\u001B\b\f\u0000")"},
      {"control with quotes and backslash", "\x01\"'\\", R"("\u0001\"'\\")"},
      // Both quote kinds in runs of three or more leave only the escaped forms.
      {"runs of three of both kinds", R"('''""")", R"("'''\"\"\"")"},
      {"runs of three to five, multi-line", "'''\n\"\"\"\n\"\"\"\"\n\"\"\"\"\"",
       "\"\"\"\n'''\n\"\"\\\"\n\"\"\\\"\"\n\"\"\\\"\"\"\"\"\""},
      {"run of six, multi-line", "'''\n\"\"\"\"\"\"", "\"\"\"\n'''\n\"\"\\\"\"\"\\\"\"\"\""},
      {"runs of three to five single quotes with a backslash", R"(\'''"''''"''''')",
       R"("\\'''\"''''\"'''''")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_toml_string(c.text), c.written);
    // Whatever the form, a TOML reader gives back the text unchanged.
    toml::parse_result parsed = toml::parse("v = " + format_toml_string(c.text) + "\n");
    ASSERT_TRUE(parsed) << parsed.error().description();
    // Compares whole strings, including any zero bytes, so a lost line feed or quote at either end
    // is caught.
    EXPECT_EQ(parsed["v"].value<std::string>(), c.text);
  }
}

TEST(TomlWriter, TimezoneLineFollowsTickerTextOnlyWhenPresent) {
  AppConfig c;
  c.ticker_text = "Welcome";
  // Only the top-level block is searched, so the word may occur in other tables without harm.
  EXPECT_EQ(block(write(c, TomlLayout::pretty), "").find("timezone"), std::string::npos);
  // An empty zone is present and still gets its line; only an absent one is left out.
  for (const char* zone : {"", "Asia/Jerusalem"}) {
    c.timezone = zone;
    const std::string top = block(write(c, TomlLayout::compact), "");
    EXPECT_TRUE(top.starts_with("config_revision = 2\n")) << top;
    // The block helper keeps the final line feed, so this pins timezone as the last top-level key,
    // directly after ticker_text. Top-level keys must come before the first table header, or TOML
    // would count them as part of that table.
    EXPECT_TRUE(top.ends_with("ticker_text = \"Welcome\"\ntimezone = \"" + std::string(zone) + "\"\n")) << top;
  }
}

TEST(TomlWriter, ListsBreakIntoLinesOnlyInThePrettyLayout) {
  AppConfig c;
  // The three lists now hold three, one and no entries. Only the first is broken over lines, with
  // a trailing comma that TOML allows in arrays; one entry or none stays on a single line even in
  // the pretty layout.
  c.services.maariv.clear();
  EXPECT_EQ(block(write(c, TomlLayout::pretty), "[services]"),
            "[services]\n"
            "shacharis = [\n"
            "    \"06:30\",\n"
            "    \"07:00\",\n"
            "    \"07:45\",\n"
            "]\n"
            "mincha = [\"17:00\"]\n"
            "maariv = []\n"
            "rules = []\n");
  EXPECT_EQ(block(write(c, TomlLayout::compact), "[services]"),
            "[services]\n"
            "shacharis = [\"06:30\", \"07:00\", \"07:45\"]\n"
            "mincha = [\"17:00\"]\n"
            "maariv = []\n"
            "rules = []\n");
}

TEST(TomlWriter, ListsOfRecordsBecomeArrayTableBlocks) {
  AppConfig c;
  ServiceRule rule;
  rule.service = ServiceKind::maariv;
  rule.anchor = ScheduleAnchor::tzeis;
  rule.offset_minutes = -15;
  rule.rounding = ScheduleRounding::up;
  rule.rounding_minutes = 10;
  rule.days = {ScheduleDay::sunday, ScheduleDay::saturday};
  // The second rule is left at its defaults, so its block also shows that default fields are
  // written out and that an empty day list keeps its line.
  c.services.rules = {rule, ServiceRule{}};
  // An empty list of records has no blocks to show for it, so it is written as a plain empty array
  // under its table.
  c.classes.items.clear();

  const std::string pretty = write(c, TomlLayout::pretty);
  // The rules leave no line in [services]; their blocks follow it directly, then [classes].
  const std::string expected_tail =
      "mincha = [\"17:00\"]\n"
      "maariv = [\n"
      "    \"17:50\",\n"
      "    \"19:45\",\n"
      "    \"21:30\",\n"
      "]\n"
      "\n"
      "[[services.rules]]\n"
      "enabled = true\n"
      "service = \"maariv\"\n"
      "anchor = \"tzeis\"\n"
      "offset_minutes = -15\n"
      "rounding = \"up\"\n"
      "rounding_minutes = 10\n"
      "days = [\n"
      "    \"sunday\",\n"
      "    \"saturday\",\n"
      "]\n"
      "\n"
      "[[services.rules]]\n"
      "enabled = true\n"
      "service = \"mincha\"\n"
      "anchor = \"sunset\"\n"
      "offset_minutes = -15\n"
      "rounding = \"nearest\"\n"
      "rounding_minutes = 5\n"
      "days = []\n"
      "\n"
      "[classes]\n"
      "items = []\n"
      "\n"
      "[ui]\n";
  // The passage runs on to the [ui] header to prove that nothing stands between these blocks. The
  // order matters in TOML: a plain key of [services] placed after a [[services.rules]] header
  // would belong to that rule.
  EXPECT_NE(pretty.find(expected_tail), std::string::npos) << pretty;
  EXPECT_NE(write(c, TomlLayout::compact).find("days = [\"sunday\", \"saturday\"]\n"), std::string::npos);

  toml::parse_result parsed = toml::parse(pretty);
  ASSERT_TRUE(parsed) << parsed.error().description();
  // Index 1 is saturday, so the days read back in the order given, from the first rule.
  EXPECT_EQ(parsed["services"]["rules"][0]["days"][1].value<std::string>(), "saturday");
  EXPECT_EQ(parsed["classes"]["items"].as_array()->size(), 0u);
}

TEST(TomlWriter, OptionalTextsAndScalarValues) {
  AppConfig c;
  c.config_revision = std::numeric_limits<std::uint64_t>::max();
  c.zmanim.alos_minutes_before_sunrise = std::numeric_limits<std::int64_t>::min();
  // Present but empty, so the line is expected below with an empty string.
  c.branding.background_image = "";
  c.branding.logo_image = "https://example.org/logo.png";
  // A float cannot hold this power of ten exactly, yet the text is a 1 with thirty zeros: the
  // float's short digits, written without an exponent. The closing .0 keeps it a float for a TOML
  // reader.
  c.branding.logo_height = 1e30f;
  // Unlike JSON, TOML has spellings for these values, so they are written as nan and -inf and not
  // dropped.
  c.alerts.sof_zman_ksh_flash_hz = std::numeric_limits<float>::quiet_NaN();
  c.ui.scroll_speed_multiplier = -std::numeric_limits<float>::infinity();
  // Minus zero equals zero in a comparison, so only the text can show that the sign was kept.
  c.location.latitude = -0.0;
  c.remote_management.protocol_version = 255;
  c.payments.venmo.qr_image_data = "data:image/png;base64," + std::string(100000, 'A');
  const std::string doc = write(c, TomlLayout::pretty);

  EXPECT_TRUE(doc.starts_with("config_revision = 18446744073709551615\n"));
  EXPECT_NE(doc.find("alos_minutes_before_sunrise = -9223372036854775808\n"), std::string::npos);
  EXPECT_EQ(block(doc, "[branding]"),
            "[branding]\n"
            "background_image = \"\"\n"
            "background_opacity = 0.86\n"
            "logo_image = \"https://example.org/logo.png\"\n"
            "logo_opacity = 0.35\n"
            "logo_height = 1000000000000000000000000000000.0\n"
            "logo_position = \"center\"\n");
  EXPECT_NE(doc.find("sof_zman_ksh_flash_hz = nan\n"), std::string::npos);
  EXPECT_NE(doc.find("scroll_speed_multiplier = -inf\n"), std::string::npos);
  EXPECT_NE(doc.find("latitude = -0.0\n"), std::string::npos);
  EXPECT_NE(doc.find("protocol_version = 255\n"), std::string::npos);
  // A long imported image is one key line; absent ones leave four lines in their account blocks.
  EXPECT_EQ(block(doc, "[payments.venmo]"),
            "[payments.venmo]\n"
            "enabled = false\n"
            "account_label = \"\"\n"
            "payment_url = \"\"\n"
            "qr_image = \"\"\n"
            "qr_image_data = \"" + *c.payments.venmo.qr_image_data + "\"\n");
  // No qr_image_data line at all, where an empty but present text would have written one.
  EXPECT_EQ(block(doc, "[payments.paypal]"),
            "[payments.paypal]\n"
            "enabled = false\n"
            "account_label = \"\"\n"
            "payment_url = \"\"\n"
            "qr_image = \"\"\n");
}

TEST(TomlWriter, MultiLineContentKeepsTheBlockReadable) {
  AppConfig c;
  // A line feed together with double quotes: the tripled form holds both without escapes, as no
  // run reaches three.
  c.content.hayom_yom_en = "First paragraph.\nSecond \"quoted\" one.";
  c.content.mispalelim_he = {"\xD7\x90", "b's \"c\""};
  // The search includes the next key to show that it starts on the line after the closing quotes.
  EXPECT_NE(write(c, TomlLayout::pretty)
                .find("hayom_yom_en = \"\"\"\nFirst paragraph.\nSecond \"quoted\" one.\"\"\"\n"
                      "tehillim_he = \"\"\n"),
            std::string::npos);
  // The second entry ends in a double quote, so four stand before the bracket: one of the text and
  // three that close it. The compact layout keeps the list on one line.
  EXPECT_NE(write(c, TomlLayout::compact).find("mispalelim_he = [\"\xD7\x90\", \"\"\"b's \"c\"\"\"\"]\n"),
            std::string::npos);
  toml::parse_result parsed = toml::parse(write(c, TomlLayout::pretty));
  ASSERT_TRUE(parsed) << parsed.error().description();
  EXPECT_EQ(parsed["content"]["hayom_yom_en"].value<std::string>(), c.content.hayom_yom_en);
  EXPECT_EQ(parsed["content"]["mispalelim_he"][1].value<std::string>(), c.content.mispalelim_he[1]);
}

TEST(TomlWriter, RefusesValuesThatNoReaderCouldReadBack) {
  // Saving such a document would replace a loadable file with one that fails to load.
  AppConfig c;
  // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte. The TOML writer
  // returns an error for this, whereas write_json_text puts U+FFFD in place of invalid bytes.
  c.payments.cash_app.account_label = "$bad\xC3";
  auto text = write_app_config_toml(c, TomlLayout::pretty);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(),
            "cannot write `payments.cash_app.account_label` as TOML: the text is not valid UTF-8");
  // Starting again from a fresh configuration keeps the previous bad value from being the one
  // reported.
  c = AppConfig{};
  // FF occurs nowhere in valid UTF-8. The bad entry follows a valid default one, and the message
  // names the list without an index.
  c.services.mincha.push_back("\xFF");
  text = write_app_config_toml(c, TomlLayout::compact);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "cannot write `services.mincha` as TOML: the text is not valid UTF-8");
  c = AppConfig{};
  c.services.rules = {ServiceRule{}};
  // A list inside a record is reported by its dotted path, again without saying which rule or day
  // it was.
  c.services.rules[0].days = {static_cast<ScheduleDay>(7)};
  text = write_app_config_toml(c, TomlLayout::pretty);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(),
            "cannot write `services.rules.days` as TOML: the value is no variant of ScheduleDay");
}

}  // namespace
}  // namespace halvoro::config
