#include "src/data/cleaners.h"

#include <gtest/gtest.h>

#include "src/base/log.h"

namespace halvoro::data {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(CleanHayomYomHe, HeaderBlockAndBoilerplate) {
  const Case cases[] = {
      // A day heading followed by the three Hebrew lesson lines: the whole block goes.
      {"יום ראשון כ״ה שבט\n\nשיעורים: חומש בא\nתהלים: קיט\nתניא: פרק ה\n\nהטקסט של היום.\nFOOTNOTES",
       "הטקסט של היום."},
      // Two English lesson lines count as a block too; the weekday line is boilerplate.
      {"\xEF\xBB\xBF  Torah lessons: Chumash\nTehillim: 1-9\n\nSunday 25 Shevat\nהטקסט של היום.", "הטקסט של היום."},
      // One header line is no block: the day heading stays, only boilerplate lines go.
      {"יום ראשון כ״ה שבט\nשיעורים: חומש בא\nהטקסט של היום.", "יום ראשון כ״ה שבט\nשיעורים: חומש בא\nהטקסט של היום."},
      // "תניא" counts only after "שיעורים" and "תהלים".
      {"יום שני\nתניא: פרק ה\nטקסט.", "יום שני\nתניא: פרק ה\nטקסט."},
      // A bare weekday name is no weekday line.
      {"Compiled and arranged by someone\nטקסט ארוך מאוד מאוד\nSunday", "טקסט ארוך מאוד מאוד\nSunday"},
      {" \n\t", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(clean_hayom_yom_he(input), expected) << input;
}

TEST(CleanHayomYomHe, StartLineByHebrewScore) {
  // An English passage first, then the Hebrew one after its day heading: the Hebrew part weighs more.
  EXPECT_EQ(clean_hayom_yom_he("The English passage comes first here.\nIt is long.\nיום ראשון י׳ שבט\nטקסט עברי"),
            "יום ראשון י׳ שבט\nטקסט עברי");
  // A heading whose remainder weighs less than the whole text does not move the start.
  EXPECT_EQ(clean_hayom_yom_he("טקסט עברי ארוך מאוד מאוד\nיום א\nשורה"), "טקסט עברי ארוך מאוד מאוד\nיום א\nשורה");
  // A tie (the lines before the heading weigh nothing) keeps the earlier start.
  EXPECT_EQ(clean_hayom_yom_he("123\nיום א\nשורה"), "123\nיום א\nשורה");
  // More Latin than Hebrew weight after cleaning: only the lines without Latin letters remain.
  EXPECT_EQ(clean_hayom_yom_he("שלום\nThis is a fairly long English line\n  עולם  "), "שלום\n  עולם");
}

TEST(CleanHayomYomEn, HeaderBlockAndWeekday) {
  const Case cases[] = {
      {"Torah lessons: Chumash: Bo.\nTehillim: 55-59.\nTanya: Ch. 1.\n\nMonday 10 Shevat 5786\nThe text of the day.\n",
       "The text of the day."},
      // A single header line: the text keeps every line.
      {"Tehillim: 55-59.\nMonday 10 Shevat\nText.", "Tehillim: 55-59.\nMonday 10 Shevat\nText."},
      // Two header lines but no weekday line after them.
      {"Torah lessons: a\nTanya: b\nMonday, not a heading\nText.", "Monday, not a heading\nText."},
      {"\xEF\xBB\xBF\n", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(clean_hayom_yom_en(input), expected) << input;
}

TEST(CutFootnotes, FootnotesNumbersAndLists) {
  const Case cases[] = {
      // The heading and what follows go; the cut takes in the blank line before it.
      {"Text here.\n\nFOOTNOTES\n1. A note.", "Text here.\n"},
      {"Text here.\n  Footnotes  \nmore", "Text here.\n"},
      {"Text.\nהערות\nהערה", "Text.\n"},
      {"The Footnotes of the day stay.", "The Footnotes of the day stay."},
      // Numbers glued to a letter, after a closing quote or bracket, after punctuation.
      {"a word3 more", "a word more"},
      {"he said.\u201D12 Then", "he said.\u201D Then"},
      {"(see there)7, and", "(see there), and"},
      {"the end.4", "the end."},
      {"first,12; second", "first,; second"},
      // A no-break space after the number counts as white space, and then becomes a space.
      {"word5\u00A0next", "word next"},
      // Not footnote numbers: after a space, four digits, a leading zero.
      {"Psalm 23 says", "Psalm 23 says"},
      {"x1000 y", "x1000 y"},
      {"x05 y", "x05 y"},
      // Nor after punctuation that follows a digit: a verse reference, a thousands separator.
      {"(Avot 2:15)", "(Avot 2:15)"},
      {"1,500 people", "1,500 people"},
      {"8.5 hours", "8.5 hours"},
      {"first,12 and 3,4 and", "first, and 3,4 and"},
      // A numbered list of notes is cut off before its first item.
      {"Body text.\n1. First note\n\n2) Second note", "Body text."},
      {"Body.\n1. Only one item\nmore", "Body.\n1. Only one item\nmore"},
      {"Body.\n1 x\n3 y", "Body.\n1 x\n3 y"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(cut_footnotes_and_navigation(input), expected) << input;
}

TEST(NormalizeContentText, Characters) {
  EXPECT_EQ(normalize_content_text("a\u2010b\u2011c\u2012d\u2013e\u2014f\u2212g\u00ADh"), "a-b-c-d-e-f-g-h");
  EXPECT_EQ(normalize_content_text("x\u00A0y\u202Fz"), "x y z");
  EXPECT_EQ(normalize_content_text(std::string("\uFEFFa\u200Bb\0c", 10)), "abc");
  EXPECT_EQ(normalize_content_text("שלום \u2015 \u2009"), "שלום \u2015 \u2009");
}

TEST(LineChecks, BoilerplateAndAdarTwoHeading) {
  const std::pair<std::string_view, bool> boilerplate[] = {
      {"  FOOTNOTES ", true},  {"FOOTNOTES:", false},           {"Footnotes", false},
      {"Tanya: ch. 3", true},  {"Compiled and arranged by x", true}, {"Saturday 1 Adar", true},
      {"Sunday", false},       {"sunday 1", false},             {"טקסט", false},
  };
  for (const auto& [line, expected] : boilerplate) EXPECT_EQ(is_boilerplate_line(line), expected) << line;

  const std::pair<std::string_view, bool> adar_two[] = {
      {"  יום ה׳ י״ד אדר שני", true}, {"יום ה׳ י״ד אדר ב׳", true}, {"יום ה׳ י״ד אדר א׳", false},
      {"ה׳ י״ד אדר שני", false},     {"יוםה׳ אדר שני", false},
  };
  for (const auto& [line, expected] : adar_two) EXPECT_EQ(is_adar_two_heading(line), expected) << line;
}

// The dataset's Hebrew text of an Adar date holding both readings with the English passage of the
// second one between them.
constexpr std::string_view TWO_ADAR_HE =
    "יום רביעי י״ג אדר\nטקסט אדר ראשון.\n"
    "Wednesday 13 Adar Sheni 5784\nEnglish passage for the second Adar.\n"
    "יום רביעי י״ג אדר שני\nטקסט אדר שני.";
constexpr std::string_view TWO_ADAR_EN =
    "Torah lessons: Chumash\nTehillim: 1-9\nWednesday 13 Adar I\nFirst Adar English.";

TEST(TwoAdar, SplitInAdarOfTwelveMonthYearOnly) {
  ASSERT_FALSE(hebcal::is_leap_year(5786));
  const HayomYomTexts split = hayom_yom_texts(TWO_ADAR_HE, TWO_ADAR_EN, {5786, hebcal::Month::adar, 13});
  EXPECT_EQ(split.he, "אדר א׳:\nיום רביעי י״ג אדר\nטקסט אדר ראשון.\n\nאדר ב׳:\nטקסט אדר שני.");
  EXPECT_EQ(split.en, "Adar I:\nFirst Adar English.\n\nAdar II:\nEnglish passage for the second Adar.");

  const HayomYomTexts cleaned{clean_hayom_yom_he(TWO_ADAR_HE), clean_hayom_yom_en(TWO_ADAR_EN)};
  for (hebcal::HebrewDate other : {hebcal::HebrewDate{5787, hebcal::Month::adar_2, 13},
                                   hebcal::HebrewDate{5787, hebcal::Month::adar_1, 13},
                                   hebcal::HebrewDate{5786, hebcal::Month::shvat, 13}}) {
    EXPECT_EQ(hayom_yom_texts(TWO_ADAR_HE, TWO_ADAR_EN, other), cleaned) << other.year;
  }
}

TEST(TwoAdar, TextsWithoutBothReadingsAreOnlyCleaned) {
  const std::string_view texts[] = {
      // The weekday line first: no first reading before it.
      "Wednesday 13 Adar II\nEnglish.\nיום רביעי אדר שני\nטקסט.",
      // A day heading right after the weekday line: no English passage.
      "טקסט.\nWednesday 13 Adar II\nיום רביעי אדר שני\nטקסט.",
      // Nothing after the second heading.
      "טקסט.\nWednesday 13 Adar II\nEnglish.\nיום רביעי אדר שני",
      // The weekday line names no second Adar.
      "טקסט.\nWednesday 13 Adar\nEnglish.\nיום רביעי אדר שני\nטקסט.",
  };
  for (std::string_view he : texts) {
    EXPECT_EQ(split_two_adar(he, "English."), HayomYomTexts{}) << he;
    EXPECT_EQ(hayom_yom_texts(he, "E.", {5786, hebcal::Month::adar, 13}).he, clean_hayom_yom_he(he)) << he;
  }
}

TEST(JewishHistoryText, NavigationLinksAndHeadings) {
  log::CaptureSink sink;
  NavigationWarnings warnings;
  const std::string navigation = "Menu\nJewish Quizzes\nAsk the Rabbi\nToday in history";
  EXPECT_EQ(jewish_history_text(navigation, warnings), "");
  EXPECT_EQ(jewish_history_text(navigation, warnings), "");
  EXPECT_EQ(jewish_history_text("Specialty sites: a\nChabad Locator", warnings), "");
  auto events = sink.events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.level, log::Level::Warn);
    EXPECT_EQ(e.target, log::target::DATA);
    EXPECT_EQ(e.message, NAVIGATION_WARNING);
  }

  sink.clear();
  EXPECT_EQ(jewish_history_text("  Event of the day.  \nLinks: somewhere\nRead More: there\n\n"
                                "READ A BIOGRAPHY: x\nקישורים: א\nAsk the rabbi is one phrase only.\n",
                                warnings),
            "Event of the day.\n\nAsk the rabbi is one phrase only.");
  EXPECT_EQ(jewish_history_text("Text \u00A0AND\n links For the day", warnings), "entries for the day");
  EXPECT_TRUE(sink.events().empty());
}

TEST(CleanJewishHistoryText, Headings) {
  EXPECT_EQ(clean_jewish_history_text("<b>Text and Links for 5 Adar</b> text and links"), "<b>entries for 5 Adar</b> text and links");
  EXPECT_EQ(clean_jewish_history_text("TEXT\u2003AND\u3000LINKS\nFOR"), "entries for");
}

}  // namespace
}  // namespace halvoro::data
