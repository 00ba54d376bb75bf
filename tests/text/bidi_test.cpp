/*
 * Checks bidirectional text at three levels: visual() puts whole strings in display order,
 * bidi_rows() and visual_rows() order the rows of broken text, and bidi_paragraph() gives a level
 * and an order for the characters. Most tests are tables whose expected strings are written in
 * display order, left to right. Units differ between the row functions: bidi_rows() takes row ends
 * in code points, while the library's visual_rows() takes byte ranges. The conformance test reads
 * a system file and is skipped when that cannot be opened.
 */
#include "src/text/bidi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/unicode.h"

namespace halvoro::text {
namespace {

struct VisualCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Visual, ReordersHebrewAndLeavesOtherTextAlone) {
  // Reversing a Hebrew line puts its closing bracket to the left of the word, so it has to be
  // drawn as an opening one for the pair to still enclose the word.
  const std::vector<VisualCase> cases = {
      {"latin", "abc", "abc"},
      {"latin brackets are not mirrored", "(abc)", "(abc)"},
      {"hebrew word", "שלום", "םולש"},
      {"digits keep their order", "שלום 123", "123 םולש"},
      {"brackets at rtl level swap", "שלום (עולם)", "(םלוע) םולש"},
      {"each line alone, final empty piece kept", "abc\nשלום\n", "abc\nםולש\n"},
      {"arabic is not hebrew", "مرحبا", "مرحبا"},
      {"latin first gives ltr paragraph", "Shabbat שבת", "Shabbat תבש"},
      {"empty", "", ""},
      {"hebrew line beside a line without strong characters", "שלום\n(1)", "םולש\n(1)"},
      {"trailing spaces at the rtl paragraph level", "שלום  ", "  םולש"},
      {"latin inside hebrew keeps its order", "שבת Shalom טוב", "בוט Shalom תבש"},
      {"presentation form counts as hebrew", "\uFB2Ea", "a\uFB2E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visual(c.input), c.expected) << c.name;
  }
}

TEST(Visual, MirrorsExactlyTheSixPairs) {
  struct Pair {
    std::string open, close;
  };
  const std::vector<Pair> pairs = {{"(", ")"}, {"<", ">"}, {"[", "]"},
                                   {"{", "}"}, {"«", "»"}, {"‹", "›"}};
  for (const auto& p : pairs) {
    // The input runs alef, open, bet, close. Reversed it is close, bet, open, alef, and swapping
    // each bracket for its partner gives the expected open, bet, close, alef.
    EXPECT_EQ(visual("א" + p.open + "ב" + p.close), p.open + "ב" + p.close + "א") << p.open;
  }
  // Other characters with a mirrored glyph in Unicode stay as they are.
  for (const std::string other : {"⁅", "⁆", "∈", "≤", "⟨", "⟩"}) {
    EXPECT_EQ(visual("א" + other), other + "א") << other;
  }
  // In a left-to-right run of a Hebrew string the pairs are not touched.
  EXPECT_EQ(visual("f(x) שם"), "f(x) םש");
}

TEST(Visual, KeepsEveryLineBreak) {
  // Covers a break alone, breaks at the start, between letters and several at the end, the places
  // where splitting into lines and joining again could lose or add one.
  for (const std::string s : {"\n", "\n\nשלום", "א\nב\nג", "שלום\n\n\n"}) {
    const std::string out = visual(s).str();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(s.begin(), s.end(), '\n')) << s;
  }
}

// Rows of a paragraph through `bidi_rows`, each in visual order and mirrored as `visual` mirrors.
std::vector<std::string> visual_rows(const std::string& paragraph, const std::vector<size_t>& row_ends) {
  // Row ends count code points, so the UTF-8 text is decoded before it is indexed.
  const std::u32string chars = unicode::decode_utf8(paragraph);
  std::vector<std::string> out;
  size_t begin = 0;
  const std::vector<BidiParagraph> rows = bidi_rows(chars, row_ends);
  for (size_t k = 0; k < rows.size(); ++k) {
    std::string row;
    // The order and the levels are indexed from the start of the row, so begin turns them into
    // positions in the paragraph. An odd level means right to left, where brackets are mirrored.
    for (size_t i : rows[k].order) {
      const char32_t c = chars[begin + i];
      unicode::append_utf8(row, rows[k].levels[i] % 2 == 1 ? mirrored(c) : c);
    }
    out.push_back(row);
    // Clamped as the last case of the table expects: with ends 1 and 9 over two characters, the
    // second row holds just the character at index 1.
    begin = std::min(row_ends[k], chars.size());
  }
  return out;
}

TEST(BidiRows, ResolveLevelsOverTheParagraphAndReorderEachRow) {
  struct Case {
    const char* name;
    std::string paragraph;
    std::vector<size_t> row_ends;  // code points
    std::vector<std::string> rows;
  };
  // The second case shows why levels come from the whole paragraph. Its row "אבג def", taken
  // alone, would start with Hebrew and put def on the left; the Latin word in the row before makes
  // the paragraph left to right, so the Hebrew stays on the left.
  const std::vector<Case> cases = {
      {"first row holds the first words", "אבג דהו זחט", {4, 8, 11}, {" גבא", " והד", "טחז"}},
      {"latin paragraph keeps a hebrew row left to right", "Shabbat אבג def", {8, 15}, {"Shabbat ", "גבא def"}},
      {"digits and latin inside a hebrew row", "אבג 123 דהו Shalom זחט", {19, 22}, {" Shalom והד 123 גבא", "טחז"}},
      {"brackets mirrored at rtl levels only", "(אב) f(x)", {5, 9}, {" (בא)", "f(x)"}},
      {"ends clamped to the paragraph", "אב", {1, 9}, {"א", "ב"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visual_rows(c.paragraph, c.row_ends), c.rows) << c.name;
  }
  // One row over the whole paragraph is the paragraph's own reordering.
  for (const std::string s : {"שלום (עולם) 123", "f(x) שם", "שלום  ", "abc", ""}) {
    const std::u32string chars = unicode::decode_utf8(s);
    // For the empty string the single end is 0, and that must still give one row, not none.
    const std::vector<BidiParagraph> one = bidi_rows(chars, std::vector<size_t>{chars.size()});
    ASSERT_EQ(one.size(), 1u) << s;
    EXPECT_EQ(one[0].order, bidi_paragraph(chars).order) << s;
    EXPECT_EQ(one[0].levels, bidi_paragraph(chars).levels) << s;
  }
}

// The Unicode conformance file. Its few automatic-direction lines are all checked; of the lines with
// a given direction, a sample of those whose first strong character gives that same direction (so
// the automatic rule resolves them identically).
TEST(BidiParagraph, AgreesWithUnicodeCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::string line;
  int automatic = 0, sampled = 0, index = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The fields used, counted from 0, are the code points in hex, the requested direction (2 for
    // automatic), the paragraph level, the level of each character and the display order.
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ';');) fields.push_back(f);
    if (fields.size() < 5) continue;
    const bool is_automatic = fields[1] == "2";
    // The index advances only on lines with a given direction, so of those the ones numbered 0,
    // 11, 22 and so on go further.
    if (!is_automatic && index++ % 11 != 0) continue;
    std::u32string chars;
    std::stringstream cps(fields[0]);
    for (std::string hex; cps >> hex;) chars.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    std::vector<int> want_levels;
    std::stringstream lv(fields[3]);
    // An x stands for a character with no expected level; it is kept as -1 so that positions still
    // match the input.
    for (std::string l; lv >> l;) want_levels.push_back(l == "x" ? -1 : std::stoi(l));
    std::vector<size_t> want_order;
    std::stringstream od(fields[4]);
    for (std::string o; od >> o;) want_order.push_back(std::stoul(o));

    const BidiParagraph got = bidi_paragraph(chars);
    if (is_automatic) {
      ASSERT_EQ(got.paragraph_level, std::stoi(fields[2])) << line;
      ++automatic;
    } else if (got.paragraph_level != std::stoi(fields[2])) {
      // No direction is passed to bidi_paragraph(), so a different level here means the line
      // forced the other direction, which is no failure.
      continue;
    } else {
      ++sampled;
    }
    for (size_t i = 0; i < chars.size(); ++i) {
      if (want_levels[i] >= 0) {
        ASSERT_EQ(got.levels[i], want_levels[i]) << line << " at " << i;
      }
    }
    // The file's order leaves out the characters marked x, so they are dropped from the result
    // before the two are compared.
    std::vector<size_t> order;
    for (size_t i : got.order) {
      if (want_levels[i] >= 0) order.push_back(i);
    }
    ASSERT_EQ(order, want_order) << line;
  }
  // Guards against a changed file format silently checking nothing.
  EXPECT_GT(automatic, 20);
  EXPECT_GT(sampled, 1000);
}

// Rows of one paragraph keep the paragraph's direction and read top-down; blanks dropped at a break
// and line breaks are left out of the rows.
TEST(VisualRows, BreaksInReadingOrderThenReordersEachRow) {
  using Rows = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string two_words = "שלום עולם";  // 8 bytes, a space, 8 bytes
  const struct {
    const char* name;
    std::string text;
    // Half-open byte ranges. In two_words, {0, 8} and {9, 17} skip byte 8, the space at the break,
    // while {0, 8} in the Latin case includes its space and the row keeps it. {5, 5} is the empty
    // line between two newlines.
    Rows rows;
    std::string want;
  } cases[] = {
      {"one row is the visual form", "שלום (עולם) 123", {{0, std::string("שלום (עולם) 123").size()}},
       visual("שלום (עולם) 123").str()},
      {"two rows, the first word first", two_words, {{0, 8}, {9, 17}}, "םולש\nםלוע"},
      {"latin before hebrew keeps a left-to-right paragraph", "Shabbat שבת", {{0, 8}, {8, 14}}, "Shabbat \nתבש"},
      {"each line on its own", "אב\nגד", {{0, 4}, {5, 9}}, "בא\nדג"},
      {"an empty line stays a row", "אב\n\nגד", {{0, 4}, {5, 5}, {6, 10}}, "בא\n\nדג"},
  };
  for (const auto& c : cases) {
    // The qualified name selects the library function instead of the helper of the same name
    // above.
    EXPECT_EQ(halvoro::text::visual_rows(c.text, c.rows), c.want) << c.name;
  }
}

}  // namespace
}  // namespace halvoro::text
