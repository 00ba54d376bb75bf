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

TEST(Unicode, PlainTextIsOneLineThatCannotBeShownReorderedOrHideCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tonight: Rain likely", "Tonight: Rain likely"},
      // Overrides, embeddings, isolates and marks would show the words reversed or moved.
      {"\u202eTONIGHT: CHANCE OF RAIN 38\u202c", "TONIGHT: CHANCE OF RAIN 38"},
      {"\u202a\u202b\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061cA", "A"},
      // Escape sequences go whole; other controls, NUL included, go.
      {"\x1b[2J\x1b[31mRain\x1b[0m\x1b]0;title\x07", "Rain"},
      {std::string("Sun\0ny\x07\x7f\xc2\x85", 10), "Sunny"},
      // Lines are joined with one space; a tab is a space.
      {"Rain\r\nlater\u2028then\u2029snow\n\n\nend", "Rain later then snow end"},
      {"a\n\x1b[0m\nb\tc", "a b c"},
      // Characters that show nothing.
      {"Bro\u200bok\u200clyn\u200d\u2060\ufeff\u00adHeights", "BrooklynHeights"},
      // Default-ignorable or format characters by their properties, not by a list: the combining
      // grapheme joiner, the Mongolian vowel separator, the invisible operators, tags (a flag's
      // and the cancel tag), the Hangul fillers, the interlinear annotation marks, variation
      // selectors, and number signs of the format category.
      {"A\u034fB\u180eC\u2061\u2062\u2063\u2064D", "ABCD"},
      {"E\U000E0000\U000E0001\U000E0067\U000E0062\U000E007FF", "EF"},
      {"G\u115fH\u3164I\uffa0J", "GHIJ"},
      {"\ufff9K\ufffaL\ufffbM", "KLM"},
      {"N\ufe0f\U000E0100O", "NO"},
      {"P\u0600\U000110bdQ", "PQ"},
      // What is drawn stays: Hebrew points and cantillation marks,
      // spaces of every width and a no-break space.
      {"\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd\u0591", "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd\u0591"},
      {"a\u00a0b\u2003c\u3000d", "a\u00a0b\u2003c\u3000d"},
      // Hebrew, emoji and the replacement of bytes that are not UTF-8 stay.
      {"\u05d1\u05e8\u05d5\u05e7\u05dc\u05d9\u05df \u2614 \xff", "\u05d1\u05e8\u05d5\u05e7\u05dc\u05d9\u05df \u2614 \uFFFD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(plain_text(in, 1000), out) << in;
    EXPECT_EQ(plain_text(out, 1000), out) << "cleaning twice changes nothing: " << in;
  }
}

TEST(Unicode, PlainTextIsCutOnACharacterWithinItsBound) {
  const struct {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {std::string(10, 'x'), 10, std::string(10, 'x')},
      {std::string(11, 'x'), 10, std::string(7, 'x') + "\u2026"},
      // A two-byte letter that would straddle the cut is left out whole.
      {std::string(6, 'x') + "\u00e9" + "yyyy", 10, std::string(6, 'x') + "\u2026"},
      {std::string(5, 'x') + "\u00e9" + "yyyy", 10, std::string(5, 'x') + "\u00e9\u2026"},
      // The bound is on the cleaned text: dropped characters do not count.
      {"\u202e" + std::string(10, 'x') + "\u202c", 10, std::string(10, 'x')},
      {std::string(60'000, 'N'), 120, std::string(117, 'N') + "\u2026"},
      {"abcdef", 2, ""},
  };
  for (const auto& c : cases) {
    const std::string once = plain_text(c.in, c.max);
    EXPECT_EQ(once, c.out) << c.in.substr(0, 40);
    EXPECT_LE(once.size(), c.max);
    EXPECT_EQ(plain_text(once, c.max), once) << "a cut text passes unchanged";
  }
}
