/*
 * Turns raw Hebrew and English daily texts into text ready to show. hayom_yom_texts() first tries
 * split_two_adar() on a two-Adar day, then fills each language still empty with its own cleaner.
 * The Hebrew cleaner picks a section by hebrew_score() and drops header and boilerplate lines,
 * while the English one drops its header and passes the rest to cut_footnotes_and_navigation(),
 * which ends with the character normalisation. jewish_history_text() takes a separate path: it
 * refuses navigation pages, removes link lines and rewrites one heading. Lines are views into the
 * string they were split from, so that string must stay unchanged while they are in use.
 */
#include "src/data/cleaners.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>

#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/data/content_regex.h"

namespace halvoro::data {
namespace {

using Lines = std::vector<std::string_view>;

// The trailing space is part of the match, so a longer word beginning with the same letters is not
// taken for a day heading.
constexpr std::string_view YOM = "יום ";
// Matched with the space and in this exact case: "Sunday 5 Adar" is a weekday line, "Sundays" and
// "SUNDAY 5" are not.
constexpr std::array<std::string_view, 7> WEEKDAY_PREFIXES = {
    "Sunday ", "Monday ", "Tuesday ", "Wednesday ", "Thursday ", "Friday ", "Saturday ",
};

bool is_hebrew_char(char32_t c) { return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F); }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has_ascii_letter(std::string_view s) { return std::any_of(s.begin(), s.end(), is_ascii_letter); }

bool starts(std::string_view line, std::string_view prefix) {
  return unicode::trim_start(line).starts_with(prefix);
}
bool is_blank(std::string_view line) { return unicode::trim(line).empty(); }
bool starts_with_weekday(std::string_view line) {
  return std::any_of(WEEKDAY_PREFIXES.begin(), WEEKDAY_PREFIXES.end(),
                     [&](std::string_view p) { return starts(line, p); });
}

// Unicode white space and U+FEFF at both ends.
std::string_view trim_ws_and_bom(std::string_view s) {
  // U+FEFF is not white space in Unicode, so it needs its own test beside is_white_space().
  auto is_trimmed = [](char32_t c) { return unicode::is_white_space(c) || c == 0xFEFF; };
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    if (!is_trimmed(unicode::next_code_point(s, next))) break;
    begin = std::min(next, s.size());
  }
  s.remove_prefix(begin);
  size_t end = s.size();
  while (end > 0) {
    // Steps back over UTF-8 continuation bytes to the first byte of the last code point. For
    // U+FEFF, stored as EF BB BF, start moves from end - 1 to end - 3, and the whole character is
    // then tested and dropped at once.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    if (!is_trimmed(unicode::next_code_point(s, pos))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string join(Lines::const_iterator begin, Lines::const_iterator end) {
  std::string out;
  for (auto it = begin; it != end; ++it) {
    if (it != begin) out += '\n';
    out += *it;
  }
  return out;
}
std::string join(const Lines& lines) { return join(lines.begin(), lines.end()); }
std::string trimmed(std::string_view s) { return std::string(unicode::trim(s)); }

// The whole text with every match of `re` replaced by `rewrite`.
std::string replace_all(std::string_view text, const RE2& re, std::string_view rewrite) {
  std::string out(text);
  RE2::GlobalReplace(&out, re, rewrite);
  return out;
}

}  // namespace

// The whole block U+0590 to U+05FF counts, vowel points included, so pointed text weighs more:
// three letters give 6, the same letters with two points give 10. Digits, spaces and line breaks
// are neutral, which lets the scores of single lines add up to the score of their text.
std::int64_t hebrew_score(std::string_view text) {
  std::int64_t score = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = unicode::next_code_point(text, pos);
    if (is_hebrew_char(c)) {
      score += 2;
    } else if (c < 0x80 && is_ascii_letter(static_cast<char>(c))) {
      score -= 3;
    }
  }
  return score;
}

std::string normalize_content_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = unicode::next_code_point(text, pos);
    switch (c) {
      case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: case 0x00AD:
        out += '-';
        break;
      case 0x00A0: case 0x202F:
        out += ' ';
        break;
      case 0xFEFF: case 0x200B: case 0x0000:
        break;
      default:
        unicode::append_utf8(out, c);
    }
  }
  return out;
}

bool is_boilerplate_line(std::string_view line) {
  static constexpr std::array<std::string_view, 4> PREFIXES = {
      "Compiled and arranged by", "Torah lessons:", "Tehillim:", "Tanya:"};
  std::string_view t = unicode::trim(line);
  if (t == "FOOTNOTES") return true;
  for (std::string_view p : PREFIXES)
    if (t.starts_with(p)) return true;
  for (std::string_view p : WEEKDAY_PREFIXES)
    if (t.starts_with(p)) return true;
  return false;
}

bool is_adar_two_heading(std::string_view line) {
  std::string_view t = unicode::trim_start(line);
  // Both names are searched for anywhere in the line. The shorter one ends at the letter, so it
  // also matches when a geresh or other mark follows it.
  return t.starts_with(YOM) &&
         (t.find("אדר שני") != std::string_view::npos || t.find("אדר ב") != std::string_view::npos);
}

std::string clean_hayom_yom_he(std::string_view text) {
  std::string_view t = trim_ws_and_bom(text);
  if (t.empty()) return {};
  const Lines all = unicode::lines(t);

  // Where the text mixes an English passage with the Hebrew one, start at the "יום " heading whose
  // remainder weighs most Hebrew.
  size_t start = 0;
  // The whole text is the score to beat, and only a strictly higher suffix moves the start. With
  // 10 English letters (-30) before a Hebrew section of 20 letters (+40), the whole gives 10 and
  // the suffix at the heading 40, so the English is cut. Pure Hebrew keeps its first line, as no
  // later suffix can weigh more.
  std::int64_t best = hebrew_score(t);
  std::vector<std::int64_t> suffix(all.size() + 1, 0);
  // Filled from the end, so suffix[i] is the score of line i and all lines after it, and each line
  // is scored once.
  for (size_t i = all.size(); i-- > 0;) suffix[i] = suffix[i + 1] + hebrew_score(all[i]);
  for (size_t i = 0; i < all.size(); ++i) {
    if (starts(all[i], YOM) && suffix[i] > best) {
      best = suffix[i];
      start = i;
    }
  }
  Lines lines(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());

  auto first_non_blank = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !is_blank(l); });
  if (first_non_blank != lines.end()) {
    size_t m = static_cast<size_t>(first_non_blank - lines.begin());
    auto at = [&](std::string_view prefix) { return m < lines.size() && starts(lines[m], prefix); };
    // Stepping over the day heading only moves m. The heading is removed further down, together
    // with the study titles, and stays in the text when too few of them follow.
    if (at(YOM)) {
      ++m;
      while (m < lines.size() && is_blank(lines[m])) ++m;
    }
    int count = 0;
    // The Hebrew titles are nested: each one counts only directly after the one before it, with no
    // blank line between.
    if (at("שיעורים")) {
      ++count, ++m;
      if (at("תהלים") || at("תהילים")) {
        ++count, ++m;
        if (at("תניא")) ++count, ++m;
      }
    }
    for (std::string_view p : {"Torah lessons:", "Tehillim:", "Tanya:"})
      if (at(p)) ++count, ++m;
    // Two titles are required before anything is erased, so a text that merely opens with one such
    // word keeps its beginning.
    if (count >= 2) {
      while (m < lines.size() && is_blank(lines[m])) ++m;
      lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(m));
    }
  }

  // Unlike the header step, this looks at every line, so a weekday or "Compiled and arranged by"
  // line in the middle goes too.
  std::erase_if(lines, [](std::string_view l) { return is_boilerplate_line(l); });
  std::string result = trimmed(join(lines));
  // A negative score means that Latin letters still dominate: 3 Hebrew letters (+6) against 3
  // ASCII ones (-9) give -3. Then every line with an ASCII letter is dropped, mixed lines
  // included, and the result may be empty.
  if (!result.empty() && hebrew_score(result) < 0) {
    Lines hebrew_only;
    for (std::string_view l : unicode::lines(result))
      if (!has_ascii_letter(l)) hebrew_only.push_back(l);
    result = trimmed(join(hebrew_only));
  }
  return result;
}

std::string clean_hayom_yom_en(std::string_view text) {
  std::string_view t = trim_ws_and_bom(text);
  if (t.empty()) return {};
  const Lines lines = unicode::lines(t);
  std::string body(t);

  auto first_non_blank = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !is_blank(l); });
  if (first_non_blank != lines.end()) {
    size_t m = static_cast<size_t>(first_non_blank - lines.begin());
    int count = 0;
    for (std::string_view p : {"Torah lessons:", "Tehillim:", "Tanya:"}) {
      if (m < lines.size() && starts(lines[m], p)) ++count, ++m;
    }
    if (count >= 2) {
      while (m < lines.size() && is_blank(lines[m])) ++m;
      body = trimmed(join(lines.begin() + static_cast<std::ptrdiff_t>(m), lines.end()));
      const Lines rest = unicode::lines(body);
      // A weekday line is removed only after a recognised header; without one, the body goes on
      // whole. The views in rest point into body, which works because the joined copy is complete
      // before it is assigned.
      if (!rest.empty() && starts_with_weekday(rest.front())) body = trimmed(join(rest.begin() + 1, rest.end()));
    }
  }
  return cut_footnotes_and_navigation(body);
}

std::string cut_footnotes_and_navigation(std::string_view text) {
  using content_regex::ws;
  const std::string s = ws();
  static const RE2 heading("(?im)^" + s + "*(FOOTNOTES|Footnotes|הערות)" + s + "*$");
  // A footnote number: one to three digits, the first not 0, glued to a letter, a closing quote or
  // bracket, or punctuation, and followed by a space, punctuation or the end of the text.
  const std::string number = "([1-9]" + std::string(content_regex::DIGIT) + "{0,2})";
  const std::string ws_members(content_regex::WS_MEMBERS);
  // The character after the number is captured and written back, since RE2 has no lookahead.
  // "word12." becomes "word.", while "word1234" stays, as the number may have three digits at most
  // and must end at a boundary.
  static const RE2 after_letter("([A-Za-z])" + number + "([" + ws_members + ".,;:!?\"'”“’)\\]]|$)");
  static const RE2 after_quote("([\"'”“’)\\]])" + number + "([" + ws_members + ".,;:!?]|$)");
  // Not after punctuation that follows a digit: "2:15" and "1,500" are no footnotes.
  static const RE2 after_punct("(^|[^" + std::string(content_regex::DIGIT) + "])([.,;:!?])" + number + "([" +
                               ws_members + ".,;:!?\"'”“’)\\]]|$)");

  std::string out(text);
  // Cut at the start of the whole match, which may take in the blank lines before the heading.
  re2::StringPiece whole;
  if (heading.Match(out, 0, out.size(), RE2::UNANCHORED, &whole, 1))
    out.resize(static_cast<size_t>(whole.data() - out.data()));
  for (const RE2* re : {&after_letter, &after_quote}) RE2::GlobalReplace(&out, *re, "\\1\\3");
  // Group 1 is the character before the punctuation and must not be a digit: "done.3 Then" becomes
  // "done. Then", but in "2:15" the colon follows a digit and nothing matches.
  RE2::GlobalReplace(&out, after_punct, "\\1\\2\\4");

  const Lines lines = unicode::lines(out);
  auto numbered = [](std::string_view line, char digit) {
    std::string_view t = unicode::trim_start(line);
    return t.size() >= 2 && t[0] == digit && (t[1] == '.' || t[1] == ')' || t[1] == ' ');
  };
  // Footnotes without a heading are recognised by a line numbered 1 whose next non-blank line is
  // numbered 2. A lone "1." line is left in place.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!numbered(lines[i], '1')) continue;
    size_t j = i + 1;
    while (j < lines.size() && is_blank(lines[j])) ++j;
    if (j < lines.size() && numbered(lines[j], '2')) {
      out = trimmed(join(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i)));
      // Leaving the loop here is required: lines still points into the old content of out, which
      // has just been replaced.
      break;
    }
  }
  return normalize_content_text(out);
}

std::string clean_jewish_history_text(std::string_view text) {
  const std::string s = content_regex::ws();
  // Matches in any letter case, but the replacement is lower case whatever the heading looked
  // like.
  static const RE2 heading("(?i)text" + s + "+and" + s + "+links" + s + "+for");
  return replace_all(text, heading, "entries for");
}

// A 13-month year has a month for each Adar; in a 12-month year the one Adar stands for both, and
// only then is a split worth trying.
bool is_two_adar_day(const hebcal::HebrewDate& today) {
  return today.month == hebcal::Month::adar && today.year >= 3764 && !hebcal::is_leap_year(today.year);
}

HayomYomTexts split_two_adar(std::string_view he, std::string_view en) {
  const Lines lines = unicode::lines(he);
  auto marks_compiled_or_heading = [](std::string_view l) {
    return starts(l, "Compiled and arranged by") || unicode::trim(l) == "FOOTNOTES" || starts(l, YOM);
  };
  std::optional<size_t> a;
  for (size_t i = 0; i < lines.size() && !a; ++i) {
    std::string_view l = lines[i];
    bool weekday = starts_with_weekday(l) || starts(l, "Shabbat ");
    bool names_adar_two = l.find("Adar Sheini") != std::string_view::npos ||
                          l.find("Adar Sheni") != std::string_view::npos ||
                          l.find("Adar II") != std::string_view::npos;
    if (weekday && names_adar_two) a = i;
  }
  std::optional<size_t> b;
  for (size_t i = lines.size(); i-- > 0;) {
    if (is_adar_two_heading(lines[i])) {
      b = i;
      break;
    }
  }
  // a must leave at least one line before it for the first reading. a < b also guarantees that
  // lines[*a + 1] exists.
  if (!a || !b || !(0 < *a && *a < *b)) return {};
  const auto at = [&](size_t i) { return lines.begin() + static_cast<std::ptrdiff_t>(i); };

  std::string p1 = trimmed(join(lines.begin(), at(*a)));
  if (p1.empty() || marks_compiled_or_heading(lines[*a + 1])) return {};
  // The heading at b starts with YOM itself, so the search below stops there at the latest and the
  // English part never runs into the Hebrew one.
  size_t c = *b;
  for (size_t i = *a + 2; i < lines.size(); ++i) {
    if (marks_compiled_or_heading(lines[i])) {
      c = i;
      break;
    }
  }
  if (!(c > *a + 1) || *b + 1 >= lines.size()) return {};
  std::string e2 = trimmed(join(at(*a + 1), at(c)));
  std::string h2 = trimmed(join(at(*b + 1), lines.end()));
  if (e2.empty() || h2.empty()) return {};

  HayomYomTexts out;
  std::string x1 = clean_hayom_yom_he(p1), x2 = clean_hayom_yom_he(h2);
  std::string y1 = clean_hayom_yom_en(en), y2 = clean_hayom_yom_en(e2);
  // A language is filled only when both its halves survive cleaning, so one field may hold the
  // split while the other stays empty.
  if (!x1.empty() && !x2.empty()) out.he = "אדר א׳:\n" + x1 + "\n\nאדר ב׳:\n" + x2;
  if (!y1.empty() && !y2.empty()) out.en = "Adar I:\n" + y1 + "\n\nAdar II:\n" + y2;
  return out;
}

HayomYomTexts hayom_yom_texts(std::string_view he, std::string_view en, const hebcal::HebrewDate& today) {
  HayomYomTexts out;
  if (is_two_adar_day(today)) out = split_two_adar(he, en);
  // The fallback works per language, so a split that gave only Hebrew keeps it and the English is
  // cleaned the ordinary way.
  if (out.he.empty()) out.he = clean_hayom_yom_he(he);
  if (out.en.empty()) out.en = clean_hayom_yom_en(en);
  return out;
}

bool NavigationWarnings::first_time(std::string_view text) {
  // A day sees one source text, a configuration apply a new provider: a few entries are plenty.
  constexpr size_t LIMIT = 16;
  const std::uint64_t h = hash_text(text);
  if (std::find(seen_.begin(), seen_.end(), h) != seen_.end()) return false;
  // The oldest entry makes room: after a 17th different text the first one is forgotten and would
  // be reported as new again.
  if (seen_.size() == LIMIT) seen_.erase(seen_.begin());
  seen_.push_back(h);
  return true;
}

std::string jewish_history_text(std::string_view text, NavigationWarnings& warnings) {
  static constexpr std::array<std::string_view, 4> NAVIGATION = {
      "jewish quizzes", "specialty sites:", "chabad locator", "ask the rabbi"};
  const std::string lower = unicode::to_ascii_lower(text);
  int found = 0;
  for (std::string_view phrase : NAVIGATION)
    if (lower.find(phrase) != std::string::npos) ++found;
  // Counts different phrases, not occurrences, so an article that repeats a single one of them is
  // kept.
  if (found >= 2) {
    if (warnings.first_time(text)) log::warn(log::target::DATA, NAVIGATION_WARNING);
    return {};
  }

  Lines kept;
  for (std::string_view line : unicode::lines(text)) {
    std::string_view t = unicode::trim(line);
    const std::string lowered = unicode::to_ascii_lower(t);
    bool link = t.starts_with("Link:") || t.starts_with("Links:") || t.starts_with("קישור:") ||
                t.starts_with("קישורים:") || lowered.starts_with("read a biography:") ||
                lowered.starts_with("read more:");
    // Keeps the trimmed view, which points into text and not into the temporary lowered copy.
    // Blank lines are kept, so paragraphs stay apart.
    if (!link) kept.push_back(t);
  }
  return clean_jewish_history_text(trimmed(join(kept)));
}

}  // namespace halvoro::data
