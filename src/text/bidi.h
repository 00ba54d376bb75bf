#pragma once
// Visual order of display strings that may hold Hebrew: the toolkit lays text out strictly left to
// right, so right-to-left runs are reordered here before drawing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvoro::text {

// U+0590..U+05FF or U+FB1D..U+FB4F.
bool is_hebrew(char32_t c);
bool has_hebrew(std::string_view s);

// A display string in visual order, as the toolkit draws it left to right. Only `visual` makes one,
// so a string's type says whether it has been reordered: the kit reorders every plain string it is
// given to draw (logical order) and never reorders a VisualText, and no text is reordered twice.
class VisualText {
 public:
  VisualText() = default;
  const std::string& str() const { return s_; }
  bool empty() const { return s_.empty(); }
  friend bool operator==(const VisualText&, const VisualText&) = default;
  friend bool operator==(const VisualText& a, std::string_view b) { return a.s_ == b; }

 private:
  explicit VisualText(std::string s) : s_(std::move(s)) {}
  friend VisualText visual(std::string_view s);

// `s` broken into rows, each put into visual order with the levels of its whole line (as
// `bidi_rows`), so that the rows of a right-to-left paragraph read top-down. `rows` are ascending
// byte ranges [begin, end) of `s` on character boundaries, none holding a line break; what lies
// between them (the blanks a row break drops, the line breaks) is left out. The rows are joined
// by line breaks.
VisualText visual_rows(std::string_view s, std::span<const std::pair<std::size_t, std::size_t>> rows);
  friend VisualText visual_rows(std::string_view s, std::span<const std::pair<std::size_t, std::size_t>> rows);
  std::string s_;
};

// The visual-order form of `s`: unchanged without Hebrew; otherwise each line (split at U+000A) is
// reordered on its own as one paragraph of automatic direction. Only ( ) < > [ ] { } « » ‹ › are
// mirrored, and only where they end at a right-to-left level.
VisualText visual(std::string_view s);

// `s` broken into rows, each put into visual order with the levels of its whole line (as
// `bidi_rows`), so that the rows of a right-to-left paragraph read top-down. `rows` are ascending
// byte ranges [begin, end) of `s` on character boundaries, none holding a line break; what lies
// between them (the blanks a row break drops, the line breaks) is left out. The rows are joined
// by line breaks.
VisualText visual_rows(std::string_view s, std::span<const std::pair<std::size_t, std::size_t>> rows);

// One paragraph through the bidirectional algorithm (automatic direction), for `visual` and tests.
struct BidiParagraph {
  std::vector<std::uint8_t> levels;  // per code point, after rule L1
  std::vector<std::size_t> order;    // visual position -> logical index (rule L2)
  std::uint8_t paragraph_level = 0;
};
BidiParagraph bidi_paragraph(std::u32string_view line);

// One paragraph broken into rows: the levels are resolved over the whole paragraph (automatic
// direction), then each row is reordered on its own (rules L1 and L2), so a row of a right-to-left
// paragraph holds the words that follow the previous row's. `row_ends` are ascending code point
// offsets, each the end of one row (clamped to the paragraph); text past the last is left out. In
// each result `levels` and `order` index the row's own code points (0 = the row's first).
// With one row covering the paragraph the result is `bidi_paragraph`'s.
std::vector<BidiParagraph> bidi_rows(std::u32string_view paragraph, std::span<const std::size_t> row_ends);

// The partner of one of the six mirrored pairs, or `c` itself.
char32_t mirrored(char32_t c);

}  // namespace halvoro::text
