#include "src/data/pirkei_avot.h"

#include <gtest/gtest.h>

namespace halvoro::data {
namespace {

using namespace date::literals;
using config::DisplayLanguage;
using Chapters = std::vector<int>;

// 5786: Pesach on Thursday 2 April 2026, Rosh Hashana 5787 on Saturday 12 September. The season has
// 22 Shabbatot from 11 April to 5 September; the diaspora leaves out 23 May (second day of Shavuos).
TEST(PirkeiAvot, Season5786) {
  const date::sys_days first = 2026_y / 4 / 11;
  // Diaspora: 21 Shabbatot, r = 3, so the last three learn 1-2, 3-4 and 5-6.
  const std::vector<Chapters> diaspora = {
      {1}, {2}, {3}, {4}, {5}, {6}, {}, {1}, {2}, {3}, {4}, {5}, {6},
      {1}, {2}, {3}, {4}, {5}, {6}, {1, 2}, {3, 4}, {5, 6},
  };
  // Israel: 22 Shabbatot, r = 4: 1, 2, 3-4, 5-6 at the end.
  const std::vector<Chapters> israel = {
      {1}, {2}, {3}, {4}, {5}, {6}, {1}, {2}, {3}, {4}, {5}, {6},
      {1}, {2}, {3}, {4}, {5}, {6}, {1}, {2}, {3, 4}, {5, 6},
  };
  for (std::size_t week = 0; week < diaspora.size(); ++week) {
    auto shabbat = first + date::days{7 * static_cast<int>(week)};
    SCOPED_TRACE(date::format("%F", shabbat));
    EXPECT_EQ(pirkei_avot_chapters(shabbat, false), diaspora[week]);
    EXPECT_EQ(pirkei_avot_chapters(shabbat, true), israel[week]);
  }
  // A weekday shows the coming Shabbat: Tuesday in Iyar, and Thursday before Shavuos on Shabbat.
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 4 / 14, false), Chapters{2});
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 5 / 21, false), Chapters{});
  // Outside the season: before Pesach ends, on Chol HaMoed, after Rosh Hashana, in winter.
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 3 / 28, false), Chapters{});
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 4 / 4, false), Chapters{});
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 9 / 19, false), Chapters{});
  EXPECT_EQ(pirkei_avot_chapters(2026_y / 1 / 10, true), Chapters{});
}

// 5782 in Israel: Pesach on Shabbat gives 23 Shabbatot (r = 5) from 23 April to 24 September 2022:
// three rounds, then 1, 2, 3, 4 and finally 5 and 6.
TEST(PirkeiAvot, SeasonOfTwentyThree) {
  const date::sys_days first = 2022_y / 4 / 23;
  const std::vector<Chapters> tail = {{1}, {2}, {3}, {4}, {5, 6}};
  for (int week = 0; week < 23; ++week) {
    auto shabbat = first + date::days{7 * week};
    SCOPED_TRACE(date::format("%F", shabbat));
    Chapters expected = week < 18 ? Chapters{week % 6 + 1} : tail[static_cast<std::size_t>(week - 18)];
    EXPECT_EQ(pirkei_avot_chapters(shabbat, true), expected);
  }
  EXPECT_EQ(pirkei_avot_chapters(first, false), Chapters{});  // the diaspora's eighth day of Pesach
}

// 5787 in the diaspora: the Shabbat of Shavuos (12 June 2027) is left out and the count runs on.
TEST(PirkeiAvot, ShavuosOnShabbatLeftOut) {
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 5 / 1, false), Chapters{1});
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 6 / 12, false), Chapters{});
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 6 / 12, true), Chapters{1});
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 6 / 19, false), Chapters{1});
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 6 / 19, true), Chapters{2});
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 9 / 11, false), (Chapters{1, 2}));
  EXPECT_EQ(pirkei_avot_chapters(2027_y / 9 / 25, false), (Chapters{5, 6}));
}

TEST(PirkeiAvot, Texts) {
  struct Case {
    date::sys_days day;
    bool israel;
    DisplayLanguage language;
    std::string_view text;
  };
  const Case cases[] = {
      {2026_y / 4 / 25, false, DisplayLanguage::english, "Pirkei Avot: Chapter 3"},
      {2026_y / 4 / 25, false, DisplayLanguage::hebrew, "פרקי אבות: פרק ג׳"},
      {2026_y / 9 / 5, false, DisplayLanguage::english, "Pirkei Avot: Chapters 5 and 6"},
      {2026_y / 9 / 5, false, DisplayLanguage::hebrew, "פרקי אבות: פרקים ה׳ וו׳"},
      {2026_y / 5 / 23, false, DisplayLanguage::english, ""},
      {2026_y / 12 / 5, false, DisplayLanguage::hebrew, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pirkei_avot_text(c.day, c.israel, c.language), c.text) << date::format("%F", c.day);
}

}  // namespace
}  // namespace halvoro::data
