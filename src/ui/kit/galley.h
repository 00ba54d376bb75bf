#pragma once
// Text laid out into rows of positioned glyphs (a galley), from a layout job: the text, runs of
// formats (font and colour) over it, the wrap width, the row limit and the alignment of the rows.

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/text/bidi.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/fonts.h"
#include "src/ui/kit/geometry.h"

namespace halvoro::ui::kit {

struct TextFormat {
  FontId font;
  Color32 color = WHITE;
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

struct LayoutSection {
  std::size_t byte_start = 0, byte_end = 0;  // range of `LayoutJob::text`
  TextFormat format;
};

// The order a job's text is in. Logical text (what the day data, the configuration and the board's
// own literals hold) is broken into rows as it stands and each row is then put into visual order
// with the levels of its whole line, so rows of a right-to-left paragraph read top-down; a text that
// fits on its rows unbroken is drawn exactly as `text::visual` of it. Visual text came out of
// `text::visual` and is drawn as it stands. Without Hebrew the two are the same.
enum class TextOrder : std::uint8_t { logical, visual };

struct LayoutJob {
  std::string text;
  std::vector<LayoutSection> sections;
  float wrap_width = INF;  // rows break at spaces (anywhere inside a longer word) past this width
  std::size_t max_rows = std::numeric_limits<std::size_t>::max();
  // With a row limit: the last row ends in this text when anything was left out or it overflows.
  std::string overflow = "\u2026";
  Align halign = Align::min;  // alignment of each row within the galley's width

  // A text in logical order (plain strings) or already in visual order (`text::VisualText`); only
  // these set the order, so a visual text cannot be taken for a logical one and reordered again.
  static LayoutJob simple(std::string text, FontId font, Color32 color, float wrap_width = INF);
  static LayoutJob simple(const text::VisualText& text, FontId font, Color32 color, float wrap_width = INF);
  // `simple` wrapping at a label's width by default.
  static LayoutJob logical(std::string text, FontId font, Color32 color, float wrap_width = NAN);
  // One row of a text in logical order, cut at `width` with "…" at its logical end when it is wider,
  // then put into visual order. A visual text is cut at its right end.
  static LayoutJob truncated(std::string text, FontId font, Color32 color, float width);
  static LayoutJob truncated(const text::VisualText& text, FontId font, Color32 color, float width);
  // Appends a run in the job's order.
  void append(std::string_view text, TextFormat format);

  TextOrder order() const { return order_; }

 private:
  TextOrder order_ = TextOrder::logical;
};

struct Glyph {
  char32_t c = 0;
  float x = 0;        // left edge within the galley
  float advance = 0;
  std::uint32_t section = 0;
};

struct Row {
  std::vector<Glyph> glyphs;
  Rect rect;           // within the galley; a wrapped row's width leaves out its trailing spaces
  bool ends_with_newline = false;
  bool wrapped = false;  // ended by wrapping
  std::uint32_t section = 0;  // the format at the row's start (gives an empty row its height)
};

struct Galley {
  LayoutJob job;
  std::vector<Row> rows;
  Rect rect;  // (0,0) to (widest row, total height)
  bool elided = false;
  Vec2 size() const { return rect.size(); }
  // The drawn text, row by row, rows joined by line breaks.
  std::string text() const;
};

// The narrowest a space is laid out, as a share of the size. A font's own space, hinted at a small
// size, comes out at a fifth of the size or less, so that words stood no further apart than the
// letters within them; this keeps the gap a word gap at every size.
inline constexpr float MIN_SPACE_EM = 0.3f;

// Controls and the invisible characters (unicode::is_invisible): no room, nothing drawn.
bool is_format_character(char32_t c);

// The most of one text that is laid out (64 KiB): a longer one is cut at a character boundary,
// with one warning per text.
inline constexpr std::size_t MAX_LAYOUT_BYTES = std::size_t{64} << 10;

std::shared_ptr<const Galley> layout(const FontBook& fonts, LayoutJob job);

}  // namespace halvoro::ui::kit
