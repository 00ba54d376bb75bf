/*
 * Checks how text received from a server is made fit to show and how its JSON is parsed.
 * clean_server_text strips terminal sequences and control characters, error_excerpt trims a
 * message and limits it to 200 bytes before an ellipsis, and parse_json_body returns either one
 * value or a readable error. The three are tested independently, with no server involved.
 */
#include "src/net/server_text.h"

#include <gtest/gtest.h>

#include "src/net/json_body.h"

namespace halvoro::net {
namespace {

TEST(ServerText, ControlCharactersAndEscapesAreRemoved) {
  // A sequence is removed with its parameters, but each line break or tab becomes one space, so
  // "\r\n" gives two. Some literals are split because a hex escape takes every hex digit that
  // follows: "\x07" joined to "after" would swallow the "af". The explicit length of 13 keeps the
  // text after the embedded NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"\x1b[1;31mred\x1b[0m", "red"},
      {"\x1b]0;window title\x07" "after", "after"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\xc2\x9b" "2Jcleared", "cleared"},  // the one-character CSI
      {"a\x1b" "cb", "ab"},
      {"line\r\nbreak\ttab", "line  break tab"},
      {std::string("nul\0bell\x07" "del\x7f", 13), "nulbelldel"},
      {"bad \xff byte", "bad \uFFFD byte"},
      {"trailing escape\x1b", "trailing escape"},
      {"Beis \xd7\x9e\xd7\xa0\xd7\x97\xd7\x9d \u2026", "Beis \xd7\x9e\xd7\xa0\xd7\x97\xd7\x9d \u2026"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_server_text(in), out) << in;
}

TEST(ServerText, ExcerptCutsOnACharacterBoundary) {
  EXPECT_EQ(error_excerpt("  short \n"), "short");
  EXPECT_EQ(error_excerpt(std::string(201, 'x')), std::string(200, 'x') + "\u2026");
  // A three-byte character over bytes 199-201 is left out whole.
  EXPECT_EQ(error_excerpt(std::string(199, 'x') + "\u20ac" + "tail"), std::string(199, 'x') + "\u2026");
  // 198 + 3 = 201 bytes, one too many, so the whole character goes; with 197 before it the total
  // is exactly 200 and it stays.
  EXPECT_EQ(error_excerpt(std::string(198, 'x') + "\u20ac" + "tail"), std::string(198, 'x') + "\u2026");
  EXPECT_EQ(error_excerpt(std::string(197, 'x') + "\u20ac" + "tail"), std::string(197, 'x') + "\u20ac\u2026");
}

TEST(JsonBody, OneValueWithRepeatedMembersRefusedOnRequest) {
  EXPECT_EQ(parse_json_body(" {\"a\":1} \n", DuplicateKeys::Refuse).value(), nlohmann::json::parse(R"({"a":1})"));
  // The repetition sits one level down, so the check has to cover nested objects too.
  auto repeated = parse_json_body(R"({"a":{"b":1,"b":2}})", DuplicateKeys::Refuse);
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error(), "Failed to read JSON: duplicate field `b`");
  // The same name in sibling objects is no repetition.
  EXPECT_TRUE(parse_json_body(R"([{"a":1},{"a":2}])", DuplicateKeys::Refuse).has_value());
  EXPECT_EQ(parse_json_body(R"({"a":1,"a":2})", DuplicateKeys::LastWins).value(), nlohmann::json::parse(R"({"a":2})"));
  // In order: text after the value, no value at all, an object cut off, and a byte that is not
  // UTF-8.
  for (const std::string& bad : std::vector<std::string>{"{} x", "", "{\"a\":", "\"\xff\""}) {
    auto r = parse_json_body(bad, DuplicateKeys::LastWins);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(r.error().starts_with("Failed to read JSON: ")) << r.error();
    // The JSON library puts its own exception tag at the front of its messages; the error must not
    // carry it.
    EXPECT_EQ(r.error().find("json.exception"), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace halvoro::net
