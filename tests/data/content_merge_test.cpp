/*
 * Checks how the texts of one day are picked from several sources and then cleaned. A key present
 * in the override wins; otherwise the two Hayom Yom texts come from the dataset before the
 * configuration, Tehillim comes from a table, and the ticker takes the text passed in. Cleaning
 * runs on the text that won and differs by field. Most tests build records by hand and go through
 * the merge helper, while the last one reads real files through a ContentStore, whose load has to
 * run before its merge.
 */
#include "src/data/content_merge.h"

#include <gtest/gtest.h>

#include "src/base/log.h"
#include "src/data/content_store.h"
#include "support/temp_dir.h"

namespace halvoro::data {
namespace {

using hebcal::HebrewDate;
using hebcal::Month;

// Day 10 stands for 55-59 in the Tehillim table, and a month other than Adar keeps the double
// reading out of the tests that use this default.
constexpr HebrewDate NISSAN_10{5786, Month::nissan, 10};

// Every text is different, so a failed expectation shows which source or field was taken by
// mistake.
config::ContentConfig configured() {
  config::ContentConfig c;
  c.yom_chabad_he = "config yom";
  c.hayom_yom_he = "טקסט התצורה";
  c.hayom_yom_en = "config en";
  c.tehillim_he = "config tehillim";
  c.shiurei_limud_he = "config shiurim";
  c.jewish_history_he = "config history";
  c.daily_thought_he = "config thought";
  c.laws_and_customs_he = "config laws";
  c.mispalelim_he = {"config a", "config b"};
  c.bottom_status_he = "config status";
  return c;
}

// A null pointer stands for a day without that record. The navigation warnings are dropped on
// return, so tests that use this helper cannot check them.
DayContent merge(const config::DayOverrides* o, const config::HayomYomDataset* d, const HebrewDate& today = NISSAN_10) {
  NavigationWarnings warnings;
  return merge_day_content({o, d, "<b>page</b>"}, configured(), today, "ticker source", warnings);
}

TEST(ContentMerge, ConfigurationWhenNoRecords) {
  const DayContent c = merge(nullptr, nullptr);
  EXPECT_EQ(c.yom_chabad, "config yom");
  EXPECT_EQ(c.hayom_yom_he_title, "היום יום");
  EXPECT_EQ(c.hayom_yom_he, "טקסט התצורה");
  EXPECT_EQ(c.hayom_yom_en_title, "HAYOM YOM");
  EXPECT_EQ(c.hayom_yom_en, "config en");
  EXPECT_EQ(c.tehillim, "55-59");  // the table, never the configured text
  EXPECT_EQ(c.shiurei_limud, "config shiurim");
  EXPECT_EQ(c.jewish_history, "config history");
  EXPECT_EQ(c.jewish_history_page, "<b>page</b>");
  EXPECT_EQ(c.daily_thought, "config thought");
  EXPECT_EQ(c.laws_and_customs, "config laws");
  EXPECT_EQ(c.mispalelim, (std::vector<std::string>{"config a", "config b"}));
  EXPECT_EQ(c.owner_status, "config status");
  EXPECT_EQ(c.ticker_text, "ticker source");
}

TEST(ContentMerge, PresentOverrideKeysWinEvenWhenEmpty) {
  const config::HayomYomDataset dataset{"טקסט המאגר", "dataset en"};
  config::DayOverrides empty;
  // Assigning an empty string makes the key present, which is not the same as leaving it unset:
  // the empty text has to hide the dataset and the configuration.
  for (auto* field : {&empty.yom_chabad_he, &empty.hayom_yom_he, &empty.hayom_yom_en, &empty.tehillim_he,
                      &empty.shiurei_limud_he, &empty.jewish_history_he, &empty.daily_thought_he,
                      &empty.laws_and_customs_he, &empty.ticker_text, &empty.bottom_status_he})
    *field = "";
  empty.mispalelim_he = std::vector<std::string>{};
  const DayContent e = merge(&empty, &dataset);
  EXPECT_EQ(e.yom_chabad, "");
  EXPECT_EQ(e.hayom_yom_he, "");
  EXPECT_EQ(e.hayom_yom_en, "");
  EXPECT_EQ(e.tehillim, "");
  EXPECT_EQ(e.shiurei_limud, "");
  EXPECT_EQ(e.jewish_history, "");
  EXPECT_EQ(e.daily_thought, "");
  EXPECT_EQ(e.laws_and_customs, "");
  EXPECT_TRUE(e.mispalelim.empty());
  EXPECT_EQ(e.owner_status, "");
  EXPECT_EQ(e.ticker_text, "");
  // The page is separate from jewish_history_he, so emptying that key does not remove it.
  EXPECT_EQ(e.jewish_history_page, "<b>page</b>");

  // Absent keys fall through: the dataset before the configuration for the two Hayom Yom texts.
  config::DayOverrides some;
  some.hayom_yom_en = "override en";
  // The override also beats the table, and the spaces around it survive because this text is not
  // trimmed.
  some.tehillim_he = " 1-150 ";
  some.mispalelim_he = std::vector<std::string>{"override a"};
  const DayContent s = merge(&some, &dataset);
  EXPECT_EQ(s.hayom_yom_he, "טקסט המאגר");
  EXPECT_EQ(s.hayom_yom_en, "override en");
  EXPECT_EQ(s.tehillim, " 1-150 ");
  EXPECT_EQ(s.mispalelim, (std::vector<std::string>{"override a"}));
  EXPECT_EQ(s.yom_chabad, "config yom");
  EXPECT_EQ(s.ticker_text, "ticker source");
  // The fallback is decided per text, not per record: the dataset exists but lacks the Hebrew
  // text, so that one comes from the configuration.
  const config::HayomYomDataset half{std::nullopt, "dataset en"};
  EXPECT_EQ(merge(nullptr, &half).hayom_yom_he, "טקסט התצורה");
}

TEST(ContentMerge, CleanersApplyToTheWinningTexts) {
  config::DayOverrides o;
  // One line for each cleaning step: the lessons, Tehillim and date lines go, "text1" loses its
  // footnote digit, the en dash becomes a hyphen, and the heading cuts off the rest.
  o.hayom_yom_en = "Torah lessons: a\nTehillim: b\nMonday 1 Nissan\nThe text1 \u2013 cleaned.\nFOOTNOTES\n1. x";
  // The "Link:" line is dropped whole, while in the last line "Text and links" is replaced by
  // "entries".
  o.jewish_history_he = "Event.\nLink: somewhere\nText and links for more";
  // Holds an en dash and outer spaces, which the cleaners change or could trim elsewhere, to show
  // that the daily thought passes through untouched.
  o.daily_thought_he = "  kept\u2013as is  ";
  const DayContent c = merge(&o, nullptr);
  // The cut keeps the line break before the footnotes heading.
  EXPECT_EQ(c.hayom_yom_en, "The text - cleaned.\n");
  EXPECT_EQ(c.jewish_history, "Event.\nentries for more");
  EXPECT_EQ(c.daily_thought, "  kept\u2013as is  ");

  // Both Adar readings in Adar of a 12-month year.
  config::HayomYomDataset d{"טקסט א.\nTuesday 14 Adar II\nEnglish two.\nיום ג׳ אדר שני\nטקסט ב.", "English one."};
  // The Hebrew field carries three parts split by date headings: the Adar I Hebrew, the Adar II
  // English and the Adar II Hebrew. The merge therefore has to take the second English reading out
  // of the Hebrew field.
  EXPECT_EQ(merge(nullptr, &d, {5786, Month::adar, 14}).hayom_yom_he, "אדר א׳:\nטקסט א.\n\nאדר ב׳:\nטקסט ב.");
  EXPECT_EQ(merge(nullptr, &d, {5786, Month::adar, 14}).hayom_yom_en, "Adar I:\nEnglish one.\n\nAdar II:\nEnglish two.");
}

TEST(Tehillim, TableAndTheTwentyNinthDay) {
  // The cases below depend on these lengths, so a calendar error stops the test here instead of
  // showing up as a wrong Tehillim range.
  ASSERT_EQ(hebcal::month_length(5786, Month::iyar), 29);
  ASSERT_EQ(hebcal::month_length(5786, Month::nissan), 30);
  // In a 29-day month the last day also takes the portion of day 30: 29 Iyar gives 140-150, while
  // 29 Nissan gives 140-144 and leaves 145-150 for the 30th. Days 0 and 31 give an empty text.
  const std::pair<HebrewDate, std::string_view> cases[] = {
      {{5786, Month::nissan, 1}, "1-9"},          {{5786, Month::nissan, 15}, "77-78"},
      {{5786, Month::nissan, 25}, "119:1-96"},    {{5786, Month::nissan, 26}, "119:97-176"},
      {{5786, Month::iyar, 29}, "140-150"},       {{5786, Month::nissan, 29}, "140-144"},
      {{5786, Month::nissan, 30}, "145-150"},     {{5786, Month::teves, 29}, "140-150"},
      {{5786, Month::nissan, 0}, ""},             {{5786, Month::nissan, 31}, ""},
  };
  for (const auto& [day, text] : cases) EXPECT_EQ(tehillim_of_day(day), text) << day.day;
}

// The shipped example files, found through the configuration's directory like an owner's.
TEST(ContentStore, ShippedExamples) {
  testing::ScopedEnv resource("HALVORO_RESOURCE_DIR", nullptr);
  testing::ScopedEnv config_dir("HALVORO_CONFIG_DIR", nullptr);
  config::AppConfig config = config::AppConfig::defaults();
  config.content = configured();
  config.datasets.day_raw_enabled = true;
  ContentStore store(std::filesystem::path(HALVORO_SOURCE_DIR));
  // Created before load so that messages from both loading and merging are captured for the check
  // at the end.
  log::CaptureSink sink;

  const std::chrono::sys_days day = std::chrono::year{2026} / 9 / 1;
  store.load(config, day, ContentInstant{day} + std::chrono::hours{14});
  // These stop the test on failure because the override record is dereferenced further down.
  ASSERT_TRUE(store.overrides().record);
  ASSERT_TRUE(store.hayom_yom().record);
  const DayContent c = store.merge(config, hebcal::from_civil(date::sys_days{day}), "weather");
  EXPECT_FALSE(c.yom_chabad.empty());
  EXPECT_EQ(c.ticker_text, *store.overrides().record->ticker_text);
  EXPECT_FALSE(c.hayom_yom_he.empty());
  EXPECT_EQ(c.hayom_yom_he.find("שיעורים"), std::string::npos);
  EXPECT_FALSE(c.hayom_yom_en.empty());
  EXPECT_EQ(c.hayom_yom_en.find("FOOTNOTES"), std::string::npos);
  EXPECT_TRUE(c.jewish_history_page.starts_with("<b>")) << c.jewish_history_page;
  EXPECT_EQ(c.shiurei_limud, "config shiurim");
  EXPECT_EQ(store.coverage_notice(day), std::nullopt);
  // Warn itself fails too: the shipped files must load and merge with nothing logged at that level
  // or above.
  for (const auto& e : sink.events()) EXPECT_LT(e.level, log::Level::Warn) << e.message;
}

}  // namespace
}  // namespace halvoro::data
