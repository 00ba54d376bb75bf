#include "src/base/unicode.h"

#include <gtest/gtest.h>

using namespace halvoro::unicode;

TEST(Unicode, TrimsEveryWhiteSpaceCodePointAndNothingElse) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
                            0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                            0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    std::string w;
    append_utf8(w, c);
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(trim(w + "x" + w + w), "x") << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(trim_start(w + "x" + w), "x" + w);
    EXPECT_EQ(trim_end(w + "x" + w), w + "x");
  }
  for (char32_t c : {U'\u200B', U'\uFEFF', U'\u180E', U'\u00AD', U'x'}) {
    std::string w;
    append_utf8(w, c);
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(trim(" " + w + " "), w);
  }
  EXPECT_EQ(trim(" \t\n "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("  שלום עולם\u3000"), "שלום עולם");
}

TEST(Unicode, LinesSplitLikeRust) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(lines(""), V{});
  EXPECT_EQ(lines("\n"), V{""});
  EXPECT_EQ(lines("a\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(lines("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(lines("a\rb\r"), (V{"a\rb"}));  // a lone CR stays; one CR before the end goes
  EXPECT_EQ(lines("a\r\r\n"), (V{"a\r"}));
}

TEST(Unicode, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(to_ascii_lower("ABC-xyz-Ä-ש"), "abc-xyz-Ä-ש");
  EXPECT_EQ(to_ascii_upper("abc-Ä"), "ABC-Ä");
  EXPECT_TRUE(eq_ignore_ascii_case("Zelle", "zELLE"));
  EXPECT_FALSE(eq_ignore_ascii_case("Zelle", "Zell"));
}

TEST(Unicode, StrictUtf8AndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", true, "plain"},
      {"שלום", true, "שלום"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", false, R + R},                      // overlong: C0 is never valid
      {"\xE0\x80\xAF", false, R + R + R},              // overlong three-byte form
      {"\xED\xA0\x80", false, R + R + R},              // surrogate
      {"\xF4\x90\x80\x80", false, R + R + R + R},      // above U+10FFFF
      {"\xE2\x82", false, R},                          // truncated: one maximal subpart
      {"a\xE2\x82z", false, "a" + R + "z"},
      {"\xF0\x9F\x98", false, R},
      {"\x80\x80", false, R + R},
      {"\xFF", false, R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
    EXPECT_EQ(from_utf8_lossy(c.bytes), c.lossy);
  }
  EXPECT_EQ(first_invalid_utf8("ab\xC3"), 2u);
}

TEST(Unicode, EncodeDecodeRoundTrip) {
  const std::u32string s = U"a\u05D0\u20AC\U0001F600";
  EXPECT_EQ(decode_utf8(encode_utf8(s)), s);
  EXPECT_EQ(count_code_points(encode_utf8(s)), 4u);
}

TEST(Unicode, BadBytesNeverThrowAndDecodeAsReplacement) {
  // Lone lead bytes, a truncated sequence at the end, a stray continuation byte, a surrogate.
  const std::string bad[] = {"\xC9", " \xC9 ", "a\xE2\x82", "\x80 x", " \xED\xA0\x80 ", "\xF4\x90\x80\x80"};
  for (const std::string& s : bad) {
    EXPECT_NO_THROW({
      (void)trim(s);
      (void)trim_start(s);
      (void)trim_end(s);
      (void)lines(s);
      (void)decode_utf8(s);
    }) << s;
  }
  EXPECT_EQ(trim(" \xC9 "), "\xC9");
  EXPECT_EQ(trim_end(" \x80"), " \x80");
  EXPECT_EQ(decode_utf8("a\xC9"), U"a\uFFFD");
  EXPECT_EQ(decode_utf8("\xE2\x82x"), U"\uFFFDx");
  size_t pos = 0;
  EXPECT_EQ(next_code_point("\xF0\x9F\x98", pos), REPLACEMENT_CHARACTER);
  EXPECT_EQ(pos, 3u);
}
