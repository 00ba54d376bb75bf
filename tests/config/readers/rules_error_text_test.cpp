/*
 * Checks the text of TOML read errors in its two forms: text(), which quotes the source line as it
 * stands, and log_text(), which masks values and unknown keys. Some errors come from reading a
 * real document against a one-field record; others are built by hand from a source and a byte
 * span, so that positions can be chosen freely. An error shows a position only when it has both a
 * span and an attached source; otherwise it falls back to its key path. The later tests cover
 * invalid UTF-8 and the masking functions behind the log form.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/readers/rules_records.h"
#include "src/base/unicode.h"
#include "src/config/readers/read_error.h"
#include "src/config/readers/toml_rules.h"

namespace halvoro::config::rules_test {
namespace {

// The smallest record that can produce a type error; fullscreen is the only key its spec accepts.
struct Screen {
  bool fullscreen = false;
};
// The static local is built on the first call and keeps the returned reference valid for the rest
// of the run. The std::type_identity parameter picks the overload by type, with no Screen object
// needed.
const RecordSpec<Screen>& record_spec(std::type_identity<Screen>) {
  static const RecordSpec<Screen> desc{"Screen", {field("fullscreen", &Screen::fullscreen)}};
  return desc;
}

// Builds a positioned error without parsing anything. The span is a half-open range of byte
// offsets into source, and set_source is required because the line, column and excerpt are worked
// out from that text.
TomlReadError located(std::string source, toml::Span span, std::string message = "msg") {
  TomlReadError e(MaskedText::own(message), span);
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
  // The quoted word is 10 bytes but 6 characters. The 5 is therefore at byte 13, yet in column 10,
  // after 6 characters and the 3 of " = ".
  const std::string hebrew = "\"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\" = 5";  // "שלום" = 5
  // The four letters occupy bytes 5 to 13. The column is counted in characters, giving 6, but the
  // carets follow the span's byte length, giving eight for four letters.
  const std::string on_letter = "k = \"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\"";
  std::string many_lines;
  // 122 lines of two bytes push the next line to number 123, where the gutter must widen to three
  // digits. The value is 4 bytes into that line, hence column 5.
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
  // Keys are added from the innermost outwards, as an error would gather them while passing up
  // through nested tables: latitude first, then location, gives location.latitude.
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
  // "Incomplete" means the text ended inside a sequence that was valid so far; "invalid" means a
  // byte that cannot continue it. The count covers the bytes that still formed a valid start: E2
  // 82 followed by z gives 2 bytes from index 1. After C0, E0 80, ED A0 or F4 90 it is 1, because
  // the second byte is already ruled out. Indexes count bytes.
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
    // Without a span the message stands alone in text(), followed by a line feed.
    EXPECT_FALSE(r.error().span());
  }
  // Well-formed two-byte and four-byte sequences yield no message.
  EXPECT_EQ(utf8_error_message("\xD7\xA9\xF0\x9F\x98\x80 plain"), std::nullopt);
}

std::string stars(std::size_t n) { return std::string(n, '*'); }

TEST(TomlReadErrorText, LogTextQuotesOnlyKnownKeysAndPunctuation) {
  struct Case {
    std::string line;
    std::string kept;  // the start of the line as the log shows it; every character after it is a '*'
  };
  // Known keys, their quotes, dots and surrounding blanks stay readable up to the first '=', and
  // everything after it is masked whatever its syntax. Several lines are deliberately malformed,
  // since a line quoted in an error often does not parse.
  const Case cases[] = {
      {"board_token = \"s3cret-tok\" x", "board_token ="},
      {"board_token = s3cret", "board_token ="},
      {"board_token = \"\"s3cret\"", "board_token ="},
      {"\"board_token\"='s3cret'", "\"board_token\"="},
      {"remote_management.board_token = \"s3cret\", 5", "remote_management.board_token ="},
      {"remote_management = { board_token = \"s3cret\", poll_seconds = 'x' }", "remote_management ="},
      {"remote_management = [true, \"https://s.example\", \"Shul\", \"b1\", \"s3cret\", 0, 30, 1,,]",
       "remote_management ="},
      {"  \tboard_token\t= 's3cret", "  \tboard_token\t="},
      // A key the model does not define is masked: it may be the credential itself.
      {"s3cret = 1", stars(6) + " ="},
      {"board_s3cret_token = 1", stars(18) + " ="},
      {"board_token.s3cret = 1", "board_token." + stars(6) + " ="},
      {"'s3cret' = 1", stars(8) + " ="},
      {"\"board\\u005Ftoken\" = \"s3cret\"", stars(18) + " ="},
      // A comment runs to the end of the line, past any '='.
      {"board_to#ken = \"s3cret\"", ""},
      {"# board_token = s3cret", ""},
      // No '=': the whole line.
      {"s3cret", ""},
      {"[remote_management]", ""},
      {"{\"remote_management\": {\"board_token\": \"s3cret\"}}", ""},
      {"\xEF\xBB\xBF" "board_token = s3cret\r", stars(1) + "board_token ="},
      {"name = \"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D s3cret\"", "name ="},  // a Hebrew letter is one character
  };
  for (const auto& c : cases) {
    const std::string source = "[a]\n" + c.line + "\n";
    TomlReadError e = located(source, {4, 5});
    EXPECT_EQ(e.log_text().find("s3cret"), std::string::npos) << e.log_text();
    // Stars are counted in code points, not bytes, so the masked line keeps its width in
    // characters. For "board_token = s3cret", 20 characters less the 13 kept leave 7 stars, one of
    // them for the blank after '='.
    const std::string shown = c.kept + stars(unicode::count_code_points(c.line) - unicode::count_code_points(c.kept));
    EXPECT_EQ(mask_toml_error_line(c.line, false), shown) << c.line;
    EXPECT_NE(e.log_text().find("2 | " + shown + "\n"), std::string::npos) << e.log_text();
    // With true the whole line is masked, key and '=' included. The multi-line cases below expect
    // this form from log_text().
    EXPECT_EQ(mask_toml_error_line(c.line, true), stars(unicode::count_code_points(c.line))) << c.line;
  }
  // A line inside a multi-line string is known only from where the string began.
  for (const std::string open : {"\"\"\"", "'''"}) {
    const std::string source = "[a]\nkey = " + open + "first\nboard_token = s3cret-tok\n" + open + " junk\n";
    const std::size_t at = source.find("s3cret");
    TomlReadError e = located(source, {at, at + 1});
    EXPECT_EQ(e.log_text().find("s3cret"), std::string::npos) << e.log_text();
    EXPECT_NE(e.log_text().find("3 | " + stars(24) + "\n"), std::string::npos) << e.log_text();
    const std::size_t junk = source.find(" junk");
    TomlReadError next = located(source, {junk, junk + 1});
    EXPECT_NE(next.log_text().find("4 | " + stars(8) + "\n"), std::string::npos) << next.log_text();
  }
  // The message masks what it quotes; the carets keep their place.
  {
    // quoted_string marks the part of the message that came from the document: message() returns
    // it as it was, while log_text() shows six stars.
    TomlReadError e("invalid type: string " + quoted_string("s3cret") + ", expected a boolean", toml::Span{13, 14});
    e.set_source(std::make_shared<const std::string>("fullscreen = \"s3cret\"\n"));
    EXPECT_EQ(e.message(), "invalid type: string \"s3cret\", expected a boolean");
    // Keeping "fullscreen =" leaves 9 characters to mask: the blank, two quotes and six letters.
    // Because the width is unchanged, the caret still falls under column 14.
    EXPECT_EQ(e.log_text(),
              "TOML parse error at line 1, column 14\n  |\n1 | fullscreen =" + stars(9) + "\n  |" + std::string(14, ' ') +
                  "^\ninvalid type: string \"******\", expected a boolean\n");
  }
  // Without a position, the key path shows the model's keys only.
  {
    TomlReadError e("missing field `time`");
    // Here classes is a key of the model and stays, while the inner key is replaced by as many
    // stars as it has characters.
    e.prepend_key("s3cret").prepend_key("classes");
    EXPECT_EQ(e.log_text(), "missing field `time`\nin `classes.******`\n");
  }
}

// Only string contents are replaced; delimiters, line feeds and the text outside strings remain.
// An escaped quote counts as two characters, so the content x\"y becomes four stars. In the
// multi-line case with five closing quotes, the first two belong to the content and, with the x,
// make three stars.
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
