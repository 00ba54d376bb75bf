#pragma once
// Reads drawn Hebrew back as a reader does: each word from its right end to its left. Hebrew spells
// five letters with a form of their own at a word's end (ך ם ן ף ץ), used nowhere else, and their
// ordinary forms (כ מ נ פ צ) never there; so a word whose drawn glyphs, read from the right, put a
// final form before its end or an ordinary one at it was drawn in logical order: reordered twice,
// or not at all.

#include <string>
#include <string_view>
#include <vector>

#include "src/base/unicode.h"

namespace halvoro::ui::testing {

inline bool is_hebrew_letter(char32_t c) { return c >= U'\u05D0' && c <= U'\u05EA'; }
inline bool is_final_form(char32_t c) { return std::u32string_view(U"ךםןףץ").find(c) != std::u32string_view::npos; }
inline bool is_medial_form(char32_t c) { return std::u32string_view(U"כמנפצ").find(c) != std::u32string_view::npos; }
// Marks inside a word: points and cantillation (not the maqaf, which joins two words), geresh and
// gershayim, and the ASCII stand-ins of the latter two in abbreviations (ק"ש).
inline bool is_word_inner(char32_t c) {
  return (c >= U'\u0591' && c <= U'\u05C7' && c != U'\u05BE' && c != U'\u05C0' && c != U'\u05C3' && c != U'\u05C6') ||
         c == U'\u05F3' || c == U'\u05F4' || c == U'"' || c == U'\'';
}

// The words of `drawn` (glyphs left to right, rows split at line breaks) that read wrongly from the
// right, each as read. Words of one letter tell nothing and are skipped.
inline std::vector<std::string> misread_words(std::string_view drawn) {
  std::vector<std::string> out;
  const std::u32string chars = unicode::decode_utf8(drawn);
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!is_hebrew_letter(chars[i])) {
      ++i;
      continue;
    }
    std::u32string letters;  // in drawn order, left to right
    std::size_t j = i;
    while (j < chars.size() && (is_hebrew_letter(chars[j]) || is_word_inner(chars[j]))) {
      if (is_hebrew_letter(chars[j])) letters.push_back(chars[j]);
      ++j;
    }
    i = j;
    if (letters.size() < 2) continue;
    const std::u32string read(letters.rbegin(), letters.rend());
    bool wrong = is_medial_form(read.back());
    for (std::size_t k = 0; k + 1 < read.size(); ++k) wrong = wrong || is_final_form(read[k]);
    if (wrong) {
      std::string word;
      for (char32_t c : read) unicode::append_utf8(word, c);
      out.push_back(std::move(word));
    }
  }
  return out;
}

}  // namespace halvoro::ui::testing
