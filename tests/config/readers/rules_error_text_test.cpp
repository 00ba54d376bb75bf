#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/readers/rules_records.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/toml_rules.h"

namespace halvoro::config::rules_test {
namespace {

struct Screen {
  bool fullscreen = false;
};
const RecordSpec<Screen>& record_spec(std::type_identity<Screen>) {
  static const RecordSpec<Screen> desc{"Screen", {field("fullscreen", &Screen::fullscreen)}};
  return desc;
}

TomlReadError located(std::string source, toml::Span span, std::string message = "msg") {
  TomlReadError e(std::move(message), span);
  e.set_source(std::make_shared<const std::string>(std::move(source)));
  return e;
}

TEST(TomlReadErrorText, TheBooleanOnTheFourthLine) {
  auto r = read_toml_document("# settings\nwindow_title = 'x'\n\nfullscreen = 1\n", spec_of<Screen>());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "TOML parse error at line 4, column 14\n"
            "  |\n"
            "4 | fullscreen = 1\n"
            "  |              ^\n"
            "invalid type: integer `1`, expected a boolean\n");
  // The key path is kept, but a positioned error does not show it.
  EXPECT_EQ(r.error().keys(), std::vector<std::string>{"fullscreen"});
}

TEST(TomlReadErrorText, PositionBlockTable) {
  const std::string hebrew = "\"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\" = 5";  // "שלום" = 5
  const std::string on_letter = "k = \"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\"";
  std::string many_lines;
  for (int i = 0; i < 122; ++i) many_lines += "#\n";
  struct Case {
    const char* what;
    TomlReadError error;
    std::string text;
  };
  const Case cases[] = {
      {"three-digit line", located(many_lines + "x = 1\n", {many_lines.size() + 4, many_lines.size() + 5}),
       "TOML parse error at line 123, column 5\n"
       "    |\n"
       "123 | x = 1\n"
       "    |     ^\n"
       "msg\n"},
      {"Hebrew before the span counts characters", located(hebrew, {13, 14}),
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | " + hebrew + "\n"
       "  |          ^\n"
       "msg\n"},
      {"a span starting on a Hebrew letter counts bytes", located(on_letter, {5, 13}),
       "TOML parse error at line 1, column 6\n"
       "  |\n"
       "1 | " + on_letter + "\n"
       "  |      ^^^^^^^^\n"
       "msg\n"},
      {"a multi-line span stops at the end of the excerpt", located("a = 1\nb = \"\"\"\nxy\n\"\"\"\n", {10, 22}),
       "TOML parse error at line 2, column 5\n"
       "  |\n"
       "2 | b = \"\"\"\n"
       "  |     ^^^\n"
       "msg\n"},
      {"a span at the end of the text", located("a = 1\n", {6, 6}),
       "TOML parse error at line 1, column 7\n"
       "  |\n"
       "1 | a = 1\n"
       "  |       ^\n"
       "msg\n"},
      {"past the end without a final line feed", located("a = ", {4, 4}),
       "TOML parse error at line 1, column 5\n"
       "  |\n"
       "1 | a = \n"
       "  |     ^\n"
       "msg\n"},
      {"an empty source", located("", {0, 0}),
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | \n"
       "  | ^\n"
       "msg\n"},
      {"a line feed at the span", located("ab\ncd\n", {2, 3}),
       "TOML parse error at line 1, column 3\n"
       "  |\n"
       "1 | ab\n"
       "  |   ^\n"
       "msg\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text) << c.what;
}

TEST(TomlReadErrorText, WithoutPosition) {
  TomlReadError keyed("invalid type: string \"x\", expected f64");
  keyed.prepend_key("latitude").prepend_key("location");
  EXPECT_EQ(keyed.text(), "invalid type: string \"x\", expected f64\nin `location.latitude`\n");
  EXPECT_EQ(TomlReadError("bare").text(), "bare\n");
  // A span without a source (not yet attached) shows no position either.
  TomlReadError spanned("m", toml::Span{1, 2});
  spanned.prepend_key("k");
  EXPECT_EQ(spanned.text(), "m\nin `k`\n");
}

TEST(TomlReadErrorText, Utf8Failures) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"name = 'ab\xFF'\n", "invalid utf-8 sequence of 1 bytes from index 10"},
      {"name = 'abcdefghijkl\xE2\x82", "incomplete utf-8 byte sequence from index 20"},
      {"x\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"x\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 1"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ok \xD7", "incomplete utf-8 byte sequence from index 3"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    auto r = read_toml_document(c.bytes, spec_of<Screen>());
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().text(), c.message + "\n");
    EXPECT_FALSE(r.error().span());
  }
  EXPECT_EQ(utf8_error_message("\xD7\xA9\xF0\x9F\x98\x80 plain"), std::nullopt);
}

TEST(TomlReadErrorText, LogTextShowsNoStringContent) {
  struct Case {
    std::string line;
    std::string masked;
  };
  // Every string's contents, whatever key it stands under, one '*' per character.
  const Case cases[] = {
      {"board_token = \"s3cret-tok\" x", "board_token = \"**********\" x"},
      {"\"board_token\"='s3cret'", "\"***********\"='******'"},
      {"remote_management.board_token = \"s3cret\", 5", "remote_management.board_token = \"******\", 5"},
      {"remote_management = { board_token = \"s3cret\", poll_seconds = 'x' }",
       "remote_management = { board_token = \"******\", poll_seconds = '*' }"},
      {"remote_management = [true, \"https://s.example\", \"Shul\", \"b1\", \"s3cret\", 0, 30, 1,,]",
       "remote_management = [true, \"*****************\", \"****\", \"**\", \"******\", 0, 30, 1,,]"},
      {"\"board\\u005Ftoken\" = \"s3cret\"", "\"****************\" = \"******\""},
      {"{\"remote_management\": {\"board_token\": \"s3cret\"}}",
       "{\"*****************\": {\"***********\": \"******\"}}"},
      {"name = \"שלום s3cret\"", "name = \"***********\""},  // a Hebrew letter is one character
  };
  for (const auto& c : cases) {
    const std::string source = "[a]\n" + c.line + "\n";
    TomlReadError e = located(source, {4, 5});
    EXPECT_NE(e.text().find("s3cret"), std::string::npos);
    EXPECT_EQ(e.log_text().find("s3cret"), std::string::npos) << e.log_text();
    EXPECT_NE(e.log_text().find("2 | " + c.masked + "\n"), std::string::npos) << e.log_text();
  }
  // A line inside a multi-line string is known only from where the string began.
  for (const std::string open : {"\"\"\"", "'''"}) {
    const std::string source = "[a]\nkey = " + open + "first\ns3cret-tok\n" + open + " junk\n";
    const std::size_t at = source.find("s3cret");
    TomlReadError e = located(source, {at, at + 1});
    EXPECT_EQ(e.log_text().find("s3cret"), std::string::npos) << e.log_text();
    EXPECT_NE(e.log_text().find("3 | **********\n"), std::string::npos) << e.log_text();
    const std::size_t junk = source.find(" junk");
    TomlReadError next = located(source, {junk, junk + 1});
    EXPECT_NE(next.log_text().find("4 | " + open + " junk\n"), std::string::npos) << next.log_text();
  }
  // The message, which may repeat a value, is masked the same way; the carets keep their place.
  {
    TomlReadError e("invalid type: string \"s3cret\", expected a boolean", toml::Span{13, 14});
    e.set_source(std::make_shared<const std::string>("fullscreen = \"s3cret\"\n"));
    EXPECT_EQ(e.log_text(),
              "TOML parse error at line 1, column 14\n  |\n1 | fullscreen = \"******\"\n  |" + std::string(14, ' ') +
                  "^\ninvalid type: string \"******\", expected a boolean\n");
  }
  // Comments open no string; a line without strings is shown as it is.
  for (std::string line : {"key = 1 # it's here", "[a.b]", "x = [1, 2,,]"}) {
    TomlReadError e = located(line + "\n", {0, 1});
    EXPECT_EQ(e.log_text(), e.text()) << line;
  }
}

TEST(TomlReadErrorText, MaskStringsLexesFromTheStart) {
  const struct {
    std::string text, masked;
  } cases[] = {
      {"a = \"x\\\"y\" b", "a = \"****\" b"},            // an escaped quote stays inside
      {"a = 'x\\' b", "a = '**' b"},                      // a literal string has no escapes
      {"a = \"\"\"x\"\"\"\"\"", "a = \"\"\"***\"\"\""},    // two quotes before the closing three
      {"a = \"open\nb = 2", "a = \"****\nb = 2"},         // an unterminated string ends with its line
      {"a = \"\"\"\\\n  x\"\"\"", "a = \"\"\"*\n***\"\"\""},  // a line-ending backslash
  };
  for (const auto& c : cases) EXPECT_EQ(mask_toml_strings(c.text), c.masked) << c.text;
}

}  // namespace
}  // namespace halvoro::config::rules_test
