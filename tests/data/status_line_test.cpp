/*
 * Checks how the bottom status and the ticker are put together from separate texts. Status pieces
 * are trimmed, blanks are dropped and the rest joined with bullets; the ticker joins its parts
 * with bars and leaves the ticker text as given.
 */
#include "src/data/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvoro::data;

TEST(StatusLine, JoinNonblankTexts) {
  struct Case {
    std::string first, second, expected;
  };
  // Blank is meant in the Unicode sense: a no-break space and an ideographic space count as
  // nothing, so no stray bullet appears.
  const Case cases[] = {
      {"a", "b", "a • b"},
      {"  a ", "\tb\n", "a • b"},
      {"a", "", "a"},
      {"", " b ", "b"},
      {" \u00a0", "\u3000", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(join_nonblank_texts(c.first, c.second), c.expected) << c.first << "|" << c.second;
}

TEST(StatusLine, OwnerPiecesDropBlanksAndComputedTexts) {
  struct Case {
    std::string owner, expected;
  };
  // A piece is dropped when it merely contains one of the computed phrases, as the first case
  // shows. Bullets split the text even without spaces around them.
  const Case cases[] = {
      {" • ברוכים הבאים •  • נא לומר משיב הרוח", "ברוכים הבאים"},
      {"•  • •", ""},
      {"שבת שלום•קידוש אחרי התפילה", "שבת שלום • קידוש אחרי התפילה"},
      {"הודעה על המולד הקרוב • אין אומרים תחנון היום • ותן ברכה • מוריד הטל • ותן טל ומטר • שלום", "שלום"},
      {"א\"א תחנון", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(owner_status_pieces(c.owner), c.expected) << c.owner;
}

TEST(StatusLine, BottomStatusJoinsTheThreeParts) {
  // The seasonal phrase survives from the first part, while its repeat in the owner's text is
  // dropped, so it is shown once.
  EXPECT_EQ(bottom_status_line("משיב הרוח • ותן טל ומטר", " • שבת שלום •  • משיב הרוח", ""),
            "משיב הרוח • ותן טל ומטר • שבת שלום");
  EXPECT_EQ(bottom_status_line("", " • • ", "מולד חודש אדר"), "מולד חודש אדר");
  EXPECT_EQ(bottom_status_line("a", "", "m"), "a • m");
  EXPECT_EQ(bottom_status_line("", "", ""), "");
}

TEST(TickerLine, StatusPartsAndTickerText) {
  struct Case {
    std::vector<std::string> parts;
    std::string ticker, expected;
  };
  // A blank ticker is left out only when there are parts to show; alone it is returned as it is.
  // In the last case the space after the bar and the ticker's own leading space both remain.
  const Case cases[] = {
      {{}, "  Sunny, 70F  ", "  Sunny, 70F  "},
      {{}, "", ""},
      {{"notice"}, "  ", "notice"},
      {{"Configuration error: x", "notice"}, "Sunny", "Configuration error: x | notice | Sunny"},
      {{"Configuration error: x"}, " Sunny ", "Configuration error: x |  Sunny "},
  };
  for (const auto& c : cases) EXPECT_EQ(ticker_line(c.parts, c.ticker), c.expected) << c.expected;
}
