#pragma once
// A short list of "label: value" lines fitted into a box of fixed size without scrolling: one row
// of equal height per line, the font sizes shrunk together until a row's text fits, labels in a
// bold column on the right and values on the left, each line finally shrunk or cut to its column.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/galley.h"
#include "src/ui/kit/ui.h"
#include "src/ui/render.h"

namespace halvoro::ui {

struct FitEntry {
  std::string label;  // may be empty: the value then spans the whole width
  std::string value;
  friend bool operator==(const FitEntry&, const FitEntry&) = default;
};

// The non-blank lines of `text`, each split at its first colon, both parts trimmed.
std::vector<FitEntry> fit_entries(std::string_view text);

// Everything `fit_text_in_box` works out before it paints.
struct FitMetrics {
  float width = 0, height = 0;  // of the box, each at least 1
  float gap = 0;
  float row_height = 0;
  float label_size = 0, value_size = 0;
  float label_column = 0, value_column = 0;
  std::size_t shown = 0;    // rows in view; fewer than the entries when the rest must scroll
  float content_height = 0; // of all the rows and gaps
};
// `min_size` (0 for none) is the smallest font size; rows too low for it scroll instead.
FitMetrics fit_metrics(const kit::FontBook& fonts, const std::vector<FitEntry>& entries, float base_size,
                       kit::Vec2 available, float min_size = 0);

// The label column's bounds for a box width: the column holds the widest label within them.
struct FitColumns {
  float inner = 0;
  float lower = 0;  // Z
  float upper = 0;  // Y
};
FitColumns fit_columns(float width);

// Lays out and paints `text` into the space still available in `ui` (which it takes whole); a
// text of white space only paints and takes nothing.
// With `min_size`, no text goes below that size: when the rows do not fit at it, the first rows
// fill the box, spaced over it, and the others step into view with `scroll` (without a state they
// are cut off).
struct BoxScroll {
  std::string_view key;
  RowScrollState* state = nullptr;
  float dt = 0;
  float multiplier = 1;
};
void fit_text_in_box(kit::Ui& ui, const BoardPalette& palette, std::string_view text, float base_size,
                     float min_size = 0, const BoxScroll& scroll = {});

// One line of `text` (in logical order) no wider than `max_width`: the font shrunk (to a tenth at
// most), then cut with "…" in reading order, then put into visual order. `halign` says whether the caller paints it from its left edge or its right edge.
std::shared_ptr<const kit::Galley> fit_line_to_width(const kit::FontBook& fonts, std::string_view text,
                                                     const kit::FontId& font, kit::Color32 color, kit::Align halign,
                                                     float max_width);

}  // namespace halvoro::ui
