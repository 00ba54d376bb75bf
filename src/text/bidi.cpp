/*
 * Turns text that may hold Hebrew into the left-to-right order in which it is drawn. FriBidi
 * resolves the embedding levels over a whole paragraph, then each row is cut out of those levels
 * and reordered by itself, so a wrapped paragraph keeps one direction throughout. `visual` treats
 * each line as a single row and remembers results per thread, while `visual_rows` takes row breaks
 * chosen by the caller. Both write code points out through the row's order and mirror brackets at
 * odd levels.
 */
#include "src/text/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "src/base/unicode.h"

namespace halvoro::text {

bool is_hebrew(char32_t c) { return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F); }

// Decides whether `visual` has any work to do: text without a Hebrew code point skips the
// bidirectional pass, even if it holds letters of another right-to-left script.
bool has_hebrew(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    // Hebrew code points are all at least two bytes long; skip ASCII cheaply.
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    // Decoding moves `pos` past the character, which is what carries the loop on through
    // multi-byte text.
    if (is_hebrew(unicode::next_code_point(s, pos))) return true;
  }
  return false;
}

// Each pair is listed in both directions, so applying this twice gives `c` back; a new pair needs
// both cases.
char32_t mirrored(char32_t c) {
  switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'<': return U'>';
    case U'>': return U'<';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    case U'\u00AB': return U'\u00BB';
    case U'\u00BB': return U'\u00AB';
    case U'\u2039': return U'\u203A';
    case U'\u203A': return U'\u2039';
    default: return c;
  }
}

namespace {

// Embedding levels of one paragraph, before the per-row rules.
struct ResolvedParagraph {
  // Kept beside the levels because rule L1 tests the original character types, and can run only
  // once the row ends are known.
  std::vector<FriBidiCharType> types;
  std::vector<std::uint8_t> levels;
  std::uint8_t base = 0;
};

ResolvedParagraph resolve_paragraph(std::u32string_view par) {
  ResolvedParagraph out;
  const auto n = static_cast<FriBidiStrIndex>(par.size());
  if (n == 0) return out;
  std::vector<FriBidiChar> chars(par.begin(), par.end());
  std::vector<FriBidiBracketType> brackets(par.size());
  std::vector<FriBidiLevel> levels(par.size());
  out.types.resize(par.size());
  fribidi_get_bidi_types(chars.data(), n, out.types.data());
  // Reads the types filled in by the call above, so the two cannot be swapped.
  fribidi_get_bracket_types(chars.data(), n, out.types.data(), brackets.data());
  // Neutral on input, so the first strong character decides; on return it holds the direction
  // found, from which `base` is taken.
  FriBidiParType direction = FRIBIDI_PAR_ON;
  FriBidiLevel max_level =
      fribidi_get_par_embedding_levels_ex(out.types.data(), brackets.data(), n, &direction, levels.data());
  out.base = FRIBIDI_IS_RTL(direction) ? 1 : 0;
  out.levels.assign(levels.begin(), levels.end());
  // The return value is the highest level plus one: a plain left-to-right paragraph gives 1, which
  // leaves 0 to mean failure.
  if (max_level == 0) {  // allocation failure inside the library: keep logical order
    out.levels.assign(par.size(), out.base);
  }
  return out;
}

// Rules L1 and L2 over the code points [begin, end) of a resolved paragraph, taken as one row.
BidiParagraph reorder_row(const ResolvedParagraph& par, std::size_t begin, std::size_t end) {
  BidiParagraph out;
  out.paragraph_level = par.base;
  const std::size_t n = end - begin;
  // The search for the highest level below needs at least one element.
  if (n == 0) return out;
  out.levels.assign(par.levels.begin() + static_cast<std::ptrdiff_t>(begin),
                    par.levels.begin() + static_cast<std::ptrdiff_t>(end));
  const std::uint8_t base = par.base;

  // L1: separators, and white space and isolate marks before them or at the row's end, go back to
  // the paragraph level.
  auto resettable = [&](size_t i) {
    const FriBidiCharType t = par.types[begin + i];
    return t == FRIBIDI_TYPE_WS || t == FRIBIDI_TYPE_LRI || t == FRIBIDI_TYPE_RLI ||
           t == FRIBIDI_TYPE_FSI || t == FRIBIDI_TYPE_PDI || t == FRIBIDI_TYPE_BN ||
           FRIBIDI_IS_EXPLICIT(t);
  };
  // True while only resettable characters lie between `i` and the row's end or the next separator.
  // When a right-to-left paragraph breaks inside an English phrase, the space at the break drops
  // from level 2 to 1 and lands at the row's left end, not between the English and the Hebrew.
  bool trailing = true;
  for (size_t i = n; i-- > 0;) {
    const FriBidiCharType t = par.types[begin + i];
    if (t == FRIBIDI_TYPE_SS || t == FRIBIDI_TYPE_BS) {
      out.levels[i] = base;
      trailing = true;
    } else if (trailing && resettable(i)) {
      out.levels[i] = base;
    } else {
      trailing = false;
    }
  }

  // L2: from the highest level down to the lowest odd one, reverse every run at that level or above.
  out.order.resize(n);
  for (size_t i = 0; i < n; ++i) out.order[i] = i;
  const std::uint8_t highest = *std::max_element(out.levels.begin(), out.levels.end());
  std::uint8_t lowest_odd = 255;
  for (auto l : out.levels)
    if (l % 2 == 1) lowest_odd = std::min(lowest_odd, l);
  // 255 means no odd level was found, so the order stays logical.
  if (lowest_odd == 255) return out;
  // Levels are looked up through `order`, since earlier passes have already moved entries. With
  // levels 0 0 1 1 2 2, level 2 gives the order 0 1 2 3 5 4 and level 1 then gives 0 1 4 5 3 2, so
  // the level 2 run reads forwards again.
  for (int level = highest; level >= lowest_odd; --level) {
    size_t i = 0;
    while (i < n) {
      if (out.levels[out.order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < n && out.levels[out.order[j]] >= level) ++j;
      std::reverse(out.order.begin() + static_cast<std::ptrdiff_t>(i),
                   out.order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return out;
}

}  // namespace

BidiParagraph bidi_paragraph(std::u32string_view line) {
  return reorder_row(resolve_paragraph(line), 0, line.size());
}

std::vector<BidiParagraph> bidi_rows(std::u32string_view paragraph, std::span<const std::size_t> row_ends) {
  const ResolvedParagraph par = resolve_paragraph(paragraph);
  std::vector<BidiParagraph> out;
  out.reserve(row_ends.size());
  std::size_t begin = 0;
  for (std::size_t end : row_ends) {
    // An end that lies before the previous one gives an empty row, not a negative length. There is
    // still one result per entry, which `visual_rows` relies on when it indexes `shown`.
    end = std::clamp(end, begin, paragraph.size());
    out.push_back(reorder_row(par, begin, end));
    begin = end;
  }
  return out;
}

namespace {

void append_visual_line(std::string& out, std::string_view piece) {
  const std::u32string chars = unicode::decode_utf8(piece);
  const BidiParagraph para = bidi_paragraph(chars);
  const bool any_rtl =
      std::any_of(para.levels.begin(), para.levels.end(), [](std::uint8_t l) { return l % 2 == 1; });
  if (!any_rtl) {
    out.append(piece);
    return;
  }
  for (size_t index : para.order) {
    const char32_t c = chars[index];
    // In a fully right-to-left "(א)" the closing bracket is drawn first, so it must be turned into
    // "(" to still open towards the letter.
    unicode::append_utf8(out, para.levels[index] % 2 == 1 ? mirrored(c) : c);
  }
}

std::string reorder_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (true) {
    const size_t end = s.find('\n', start);
    append_visual_line(out, s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Tested after the append, so text ending in a line break keeps it: the last piece is then
    // empty.
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace

VisualText visual_rows(std::string_view s, std::span<const std::pair<std::size_t, std::size_t>> rows) {
  std::string out;
  std::size_t r = 0;
  std::size_t line_start = 0;
  while (r < rows.size() && line_start <= s.size()) {
    const std::size_t newline = s.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? s.size() : newline;
    const std::string_view line = s.substr(line_start, line_end - line_start);
    // The line's rows and the gaps between them, as code point ends over the whole line.
    std::vector<std::size_t> ends;
    std::vector<bool> shown;
    std::size_t at = line_start;
    // Rows arrive as byte offsets but levels are per code point, so each offset is converted by
    // counting the characters from the line's start.
    const auto points_to = [&](std::size_t byte) { return unicode::decode_utf8(s.substr(line_start, byte - line_start)).size(); };
    // An empty row at the very end of a line still belongs to it, as the next line starts one byte
    // further on.
    for (; r < rows.size() && rows[r].first <= line_end; ++r) {
      const std::size_t begin = std::clamp(rows[r].first, at, line_end);
      const std::size_t end = std::clamp(rows[r].second, begin, line_end);
      // A gap becomes a hidden row of its own, so its characters are not drawn with a neighbour.
      // For "ab cd" with rows [0,2) and [3,5), `ends` is 2, 3, 5 and only the middle one is not
      // shown.
      if (begin > at) {
        ends.push_back(points_to(begin));
        shown.push_back(false);
      }
      ends.push_back(points_to(end));
      shown.push_back(true);
      at = end;
    }
    const std::u32string chars = unicode::decode_utf8(line);
    const std::vector<BidiParagraph> reordered = bidi_rows(chars, ends);
    std::size_t row_start = 0;
    for (std::size_t k = 0; k < reordered.size(); ++k) {
      if (shown[k]) {
        for (std::size_t i : reordered[k].order) {
          const char32_t c = chars[row_start + i];
          unicode::append_utf8(out, reordered[k].levels[i] % 2 == 1 ? mirrored(c) : c);
        }
        out.push_back('\n');
      }
      // Hidden rows advance this too, because the indexes in each result count from its own row's
      // first character.
      row_start = ends[k];
    }
    if (newline == std::string_view::npos) break;
    line_start = newline + 1;
  }
  if (!out.empty()) out.pop_back();
  return VisualText(std::move(out));
}

VisualText visual(std::string_view s) {
  if (!has_hebrew(s)) return VisualText(std::string(s));
  // The board shows the same few texts frame after frame: each is reordered once, until the
  // memo has grown past its cap and starts again.
  constexpr std::size_t MEMO_BYTES = std::size_t{1} << 20;
  // One memo per thread, so lookups need no lock.
  thread_local std::unordered_map<std::string, std::string> memo;
  thread_local std::size_t memo_bytes = 0;
  std::string key(s);
  if (auto it = memo.find(key); it != memo.end()) return VisualText(it->second);
  std::string out = reorder_lines(s);
  // Each entry counts twice its text, once for the key and once for the result. A text too big for
  // the cap is still stored, and the next new one clears it.
  if (memo_bytes + 2 * s.size() > MEMO_BYTES) {
    memo.clear();
    memo_bytes = 0;
  }
  memo_bytes += 2 * s.size();
  memo.emplace(std::move(key), out);
  return VisualText(std::move(out));
}

}  // namespace halvoro::text
