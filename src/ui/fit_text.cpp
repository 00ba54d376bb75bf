/*
 * Turns multi-line text into rows of label and value, finds one pair of font sizes at which the
 * rows fill a given box, and paints them. The text is split into entries first, and the size
 * search over them yields metrics that measuring, painting and scrolling share, so all rows have
 * the same height and columns. That search is costly and its result is kept between frames. When a
 * smallest size keeps some rows from fitting, the caller's scroll state moves the painted rows
 * inside a clipped box; otherwise they stand still.
 */
#include "src/ui/fit_text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"
#include "src/ui/kit/measure.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/theme.h"

namespace halvoro::ui {

using kit::Align;
using kit::FontId;
using kit::Rect;
using kit::Ui;
using kit::Vec2;

namespace {

// Both fit_columns and paint_fit_rows count on this gap: value column, gap and label column
// together make up the width, so the labels' right edge lands on the box's.
constexpr float COLUMN_GAP = 10.0f;
constexpr int MAX_SHRINKS = 12;

// Measured on a fixed sample with a tall letter and a descender, so the height depends on the size
// and not on the letters of a particular row.
float line_height(const kit::FontBook& fonts, float size) {
  return kit::layout(fonts, kit::LayoutJob::simple("Ag", FontId::proportional(size), kit::WHITE))->rect.height();
}

}  // namespace

// Blank lines give no entry. The first colon splits, so "Start: 10:30" becomes label "Start" and
// value "10:30". A line without a colon, or with nothing before it, has an empty label and later
// takes the full width.
std::vector<FitEntry> fit_entries(std::string_view text) {
  std::vector<FitEntry> out;
  std::string_view rest = unicode::trim(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = unicode::trim(line);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      out.push_back({"", std::string(line)});
    } else {
      out.push_back({std::string(unicode::trim(line.substr(0, colon))), std::string(unicode::trim(line.substr(colon + 1)))});
    }
  }
  return out;
}

// Bounds for the label column, with lower never above upper. At width 300, inner is 290 and a is
// 120, so labels get 90 to 120 and values at least 170. At width 200 both bounds are 80. The
// minimums keep the columns positive even in a box of no width.
FitColumns fit_columns(float width) {
  FitColumns c;
  c.inner = std::max(width - std::min(std::max(width - 1.0f, 0.0f), COLUMN_GAP), 1.0f);
  const float a = std::max(std::min(0.4f * width, 0.5f * c.inner), 0.5f);
  c.lower = std::min(a, 90.0f);
  c.upper = std::max(std::min(a, c.inner - std::min(c.inner - c.lower, 140.0f)), c.lower);
  return c;
}

FitMetrics fit_metrics(const kit::FontBook& fonts, const std::vector<FitEntry>& entries, float base_size,
                       Vec2 available, float min_size) {
  FitMetrics m;
  const float a = base_size;
  m.width = num::fmax(available.x, 1.0f);
  m.height = num::fmax(available.y, 1.0f);
  const float n = static_cast<float>(std::max<std::size_t>(entries.size(), 1));
  m.gap = a < 12 ? std::max(0.2f * a, 1.0f) : num::clamp(0.33f * a, 3.0f, 6.0f);
  m.row_height = std::max(std::max(m.height - m.gap * (n - 1), 1.0f) / n, 1.0f);
  m.label_size = a + 2;
  m.value_size = a;
  const float label_floor = std::max({0.6f * a, 5.0f, min_size});
  const float value_floor = std::max({0.55f * a, 4.5f, min_size});
  // Text grows up to twice the base size: a few short lines in a large box fill it without
  // turning into a poster.
  const float grow_cap = 2.0f;
  // The text may take 88% of a row's height. The same share turns a text height back into a row
  // height further down, so the two must change together.
  const float limit = 0.88f * m.row_height;
  const auto tallest = [&] { return std::max(line_height(fonts, m.label_size), line_height(fonts, m.value_size)); };
  const auto scale_by = [&](float f) {
    m.label_size = num::clamp(m.label_size * f, label_floor, (a + 2) * grow_cap);
    m.value_size = num::clamp(m.value_size * f, value_floor, a * grow_cap);
  };
  // The largest size whose rows fit the row height (growing as well as shrinking)...
  for (int i = 0; i < MAX_SHRINKS; ++i) {
    // The height is measured again after each step instead of being assumed proportional to the
    // size. The search ends within 1% of the limit, or when the label size stops changing because
    // it has reached its floor or cap.
    const float h = tallest();
    if (!(h > 0) || std::abs(h - limit) <= 0.01f * limit) break;
    const float before = m.label_size;
    scale_by(num::clamp(limit / h, 0.2f, 2.0f));
    if (m.label_size == before) break;
  }
  const FitColumns c = fit_columns(m.width);
  const auto widest_label = [&] {
    float widest = 0;
    for (const FitEntry& e : entries) {
      if (e.label.empty()) continue;
      widest = std::max(widest, kit::text_width(fonts, e.label, FontId::proportional(m.label_size)));
    }
    return widest;
  };
  // ... and whose lines fit their columns (twice: the label column follows the labels' size).
  for (int pass = 0; pass < 2; ++pass) {
    // Smaller labels can narrow their column and so widen the values' one, which is why the room
    // is worked out anew on the second pass. A value 255 wide in a column of 170 gives k = 0.667,
    // and that one factor shrinks every row alike.
    const float label_column = num::clamp(std::max(std::ceil(widest_label()), 0.0f), c.lower, c.upper);
    const float value_column = std::max(c.inner - label_column, 1.0f);
    float k = 1.0f;
    for (const FitEntry& e : entries) {
      const float room = e.label.empty() ? m.width : value_column;
      const float w = kit::text_width(fonts, e.value, FontId::proportional(m.value_size));
      if (w > room) k = std::min(k, room / w);
      if (!e.label.empty()) {
        const float lw = kit::text_width(fonts, e.label, FontId{m.label_size, bold_family()});
        if (lw > c.upper) k = std::min(k, c.upper / lw);
      }
    }
    if (k >= 1.0f) break;
    scale_by(k);
  }
  m.shown = entries.size();
  if (min_size > 0) {
    // Rows too low for the smallest size: as many as fit fill the box and the rest scroll.
    const float needed = tallest() / 0.88f;
    if (m.row_height < needed) {
      // The whole rows that fit are spaced over the box, so that none stands cut at rest; the
      // others step into view a row at a time.
      const float fit = std::floor((m.height + m.gap) / (needed + m.gap));
      // At least one row is shown, however low the box. With height 110, gap 4, needed 22 and six
      // entries, floor(114 / 26) gives 4 rows, each stretched to (110 - 12) / 4 = 24.5.
      m.shown = std::clamp<std::size_t>(num::saturating_cast<std::size_t>(fit), 1, entries.size());
      const float whole = static_cast<float>(m.shown);
      m.row_height = std::max((m.height - (whole - 1) * m.gap) / whole, needed);
    }
  }
  m.content_height = n * m.row_height + (n - 1) * m.gap;

  // Taken again from the final sizes, since the last scaling may have changed the labels' width.
  m.label_column = num::clamp(std::max(std::ceil(widest_label()), 0.0f), c.lower, c.upper);
  m.value_column = std::max(c.inner - m.label_column, 1.0f);
  return m;
}

std::shared_ptr<const kit::Galley> fit_line_to_width(const kit::FontBook& fonts, std::string_view text,
                                                     const FontId& font, kit::Color32 color, Align halign,
                                                     float max_width) {
  const float width = kit::text_width(fonts, text, font);
  const float max_w = num::fmax(max_width, 1.0f);
  FontId fitted = font;
  // Catches what the common size could not fit because of its floor. Text 200 wide in 100 is
  // scaled by 0.49, the 2% being slack for rounding; below a tenth of the size it shrinks no
  // further and is truncated instead.
  if (width > max_w) fitted.size *= num::clamp(0.98f * max_w / width, 0.1f, 1.0f);
  kit::LayoutJob job = kit::LayoutJob::truncated(std::string(text), fitted, color, max_w);
  job.halign = halign;
  return kit::layout(fonts, std::move(job));
}

namespace {

// The size search measures every line many times; its result depends only on the text, the base
// and smallest sizes and the box (and the fonts, which kept measures follow), so it is kept across
// frames under a hash of those.
FitMetrics kept_fit_metrics(kit::Context& ctx, std::string_view text, const std::vector<FitEntry>& entries,
                            float base_size, Vec2 available, float min_size) {
  // The entries are not hashed, so they must be the ones fit_entries makes from this same text.
  SipHasher13 h;
  h.write_str("fit text");
  h.write_str(text);
  for (float v : {base_size, available.x, available.y, min_size}) h.write(&v, sizeof v);
  const std::uint64_t key = h.finish();
  FitMetrics m;
  // A field's place in this array is part of its key, for reading and writing alike. A new field
  // of FitMetrics has to be added here, or it would hold its default whenever the metrics come
  // from the kept values.
  float* fields[] = {&m.width, &m.height, &m.gap, &m.row_height, &m.label_size, &m.value_size,
                     &m.label_column, &m.value_column, &m.content_height};
  float shown = 0;
  bool kept = true;
  for (std::size_t i = 0; i < std::size(fields) && kept; ++i) {
    const auto v = ctx.kept_measure(key ^ (i + 1));
    if (v) *fields[i] = *v; else kept = false;
  }
  if (kept) {
    if (const auto v = ctx.kept_measure(key ^ 0x100)) shown = *v; else kept = false;
  }
  // A single missing value discards the whole set, so kept and fresh numbers never mix.
  if (kept) {
    m.shown = static_cast<std::size_t>(shown);
    return m;
  }
  m = fit_metrics(ctx.fonts(), entries, base_size, available, min_size);
  for (std::size_t i = 0; i < std::size(fields); ++i) ctx.keep_measure(key ^ (i + 1), *fields[i]);
  ctx.keep_measure(key ^ 0x100, static_cast<float>(m.shown));
  return m;
}

// Values stand in the left column and labels in the right one. Within its column, text with Hebrew
// is aligned to the right edge and other text to the left.
void paint_fit_rows(const Ui& ui, const BoardPalette& palette, const std::vector<FitEntry>& entries,
                    const FitMetrics& m, Vec2 origin) {
  const kit::FontBook& fonts = ui.ctx().fonts();
  const kit::Color32 colour = palette[ROLE_PRIMARY_TEXT];
  const float x0 = origin.x;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const float top = origin.y + static_cast<float>(i) * (m.row_height + m.gap);
    const Rect band{{x0, top}, {x0 + m.width, top + m.row_height}};
    const float centre = band.center().y;
    kit::Painter painter = ui.painter().with_clip_rect(band);
    // Paints `s` with its left edge (or, right-aligned, its right edge) at x.
    const auto paint = [&](const std::string& s, const FontId& font, float x, float max_width) {
      if (s.empty()) return;
      const bool hebrew = text::has_hebrew(s);
      const Align align = hebrew ? Align::max : Align::min;
      auto g = fit_line_to_width(fonts, s, font, colour, align, max_width);
      const float left = hebrew ? x - g->rect.width() : x;
      painter.galley({left, centre - g->rect.height() / 2}, g, colour);
    };
    const FitEntry& e = entries[i];
    const FontId value_font = FontId::proportional(m.value_size);
    if (e.label.empty()) {
      paint(e.value, value_font, text::has_hebrew(e.value) ? x0 + m.width : x0, m.width);
      continue;
    }
    paint(e.value, value_font, text::has_hebrew(e.value) ? x0 + m.value_column : x0, m.value_column);
    const FontId label_font{m.label_size, bold_family()};
    const float label_left = x0 + m.value_column + COLUMN_GAP;
    paint(e.label, label_font, text::has_hebrew(e.label) ? label_left + m.label_column : label_left, m.label_column);
  }
}

}  // namespace

void fit_text_in_box(Ui& ui, const BoardPalette& palette, std::string_view text, float base_size, float min_size,
                     const BoxScroll& scroll) {
  const std::vector<FitEntry> entries = fit_entries(text);
  if (entries.empty()) return;
  const FitMetrics m = kept_fit_metrics(ui.ctx(), text, entries, base_size, ui.available_size(), min_size);
  // Without a scroll state the rows are painted from the top, even if some do not fit. When all
  // fit, the state is reset so that no old offset lingers for a later, longer text.
  if (m.shown == entries.size() || scroll.state == nullptr) {
    if (scroll.state != nullptr) scroll.state->reset();
    const Vec2 origin = ui.available_rect().min;
    ui.allocate_rect(Rect::from_min_size(origin, {m.width, m.height}));
    paint_fit_rows(ui, palette, entries, m, origin);
    return;
  }
  const Rect box = Rect::from_min_size(ui.available_rect().min, {m.width, m.height});
  ui.allocate_rect(box);
  RowScrollState& state = *scroll.state;
  // Must run before painting, which reads the offset. The subtraction cannot wrap, as fewer rows
  // are shown than exist here. Six entries with four shown leave two steps, each a row and its gap
  // high.
  advance_row_scroll(state, entries.size() - m.shown, m.row_height + m.gap, scroll.dt);
  Ui clipped = ui.child(box, std::nullopt, box);
  paint_fit_rows(clipped, palette, entries, m, box.min - Vec2{0, state.offset});
}

}  // namespace halvoro::ui
