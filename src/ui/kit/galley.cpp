#include "src/ui/kit/galley.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "src/base/log.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/text/bidi.h"

namespace halvoro::ui::kit {

namespace {

// Cuts a text longer than the layout cap at a character boundary, with one warning per text: a
// text of megabytes (a pasted ticker, say) would take the frame and the memory with it.
void cap_text(LayoutJob& job) {
  if (job.text.size() <= MAX_LAYOUT_BYTES) return;
  std::size_t cut = MAX_LAYOUT_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(job.text[cut]) & 0xC0) == 0x80) --cut;
  // Known by its size and its first bytes, so that telling it again costs nothing.
  const std::pair<std::size_t, std::uint64_t> key{job.text.size(), hash_text(std::string_view(job.text).substr(0, cut))};
  static std::mutex mutex;
  static std::set<std::pair<std::size_t, std::uint64_t>> warned;
  {
    std::lock_guard lock(mutex);
    if (warned.size() > 256) warned.clear();
    if (warned.insert(key).second) {
      log::warn(log::target::UI, "a text of " + std::to_string(job.text.size()) + " bytes is shown only up to its first " +
                                     std::to_string(cut) + " bytes");
    }
  }
  job.text.resize(cut);
  for (LayoutSection& s : job.sections) {
    s.byte_start = std::min(s.byte_start, cut);
    s.byte_end = std::min(s.byte_end, cut);
  }
}

}  // namespace

LayoutJob LayoutJob::simple(std::string text, FontId font, Color32 color, float wrap_width) {
  LayoutJob job;
  job.wrap_width = wrap_width;
  job.append(text, {std::move(font), color});
  return job;
}

LayoutJob LayoutJob::simple(const text::VisualText& text, FontId font, Color32 color, float wrap_width) {
  LayoutJob job = simple(text.str(), std::move(font), color, wrap_width);
  job.order_ = TextOrder::visual;
  return job;
}

LayoutJob LayoutJob::logical(std::string text, FontId font, Color32 color, float wrap_width) {
  return simple(std::move(text), std::move(font), color, wrap_width);
}

LayoutJob LayoutJob::truncated(std::string text, FontId font, Color32 color, float width) {
  // Cut in reading order, then reordered: a Hebrew line keeps its beginning.
  LayoutJob job = simple(std::move(text), std::move(font), color, width);
  job.max_rows = 1;
  return job;
}

LayoutJob LayoutJob::truncated(const text::VisualText& text, FontId font, Color32 color, float width) {
  LayoutJob job = simple(text, std::move(font), color, width);
  job.max_rows = 1;
  return job;
}

void LayoutJob::append(std::string_view s, TextFormat format) {
  const std::size_t start = text.size();
  text.append(s);
  sections.push_back({start, text.size(), std::move(format)});
}

std::string Galley::text() const {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back('\n');
    for (const Glyph& g : rows[i].glyphs) unicode::append_utf8(out, g.c);
  }
  return out;
}

bool is_format_character(char32_t c) {
  // The one rule of the board's cleaner, so that a text that was not cleaned draws no "?" either.
  return (c < 0x20 && c != U'\t') || c == 0x7F || unicode::is_invisible(c);
}

namespace {

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000'; }



// White space at the end of a row broken by wrapping hangs past the edge and takes no width.
float content_width(const Row& row) {
  std::size_t n = row.glyphs.size();
  while (row.wrapped && n > 0 && is_space(row.glyphs[n - 1].c)) --n;
  return n == 0 ? 0.0f : row.glyphs[n - 1].x + row.glyphs[n - 1].advance;
}

void restart_row(Row& row) {
  float x = 0;
  for (Glyph& g : row.glyphs) {
    g.x = x;
    x += g.advance;
  }
}

// Puts rows broken in logical order into visual order. The rows up to one that ends in a line break
// (or the last) are one paragraph, whose levels are resolved as a whole. The white space a wrapped
// row ends in hangs past its edge: it stays at the end, out of the reordering, and takes no width.
void reorder_rows(std::vector<Row>& rows) {
  std::size_t first = 0;
  while (first < rows.size()) {
    std::size_t last = first;
    while (last + 1 < rows.size() && !rows[last].ends_with_newline) ++last;
    std::u32string chars;
    std::vector<std::size_t> ends;
    for (std::size_t r = first; r <= last; ++r) {
      for (const Glyph& g : rows[r].glyphs) chars.push_back(g.c);
      ends.push_back(chars.size());
    }
    const std::vector<text::BidiParagraph> lines = text::bidi_rows(chars, ends);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      Row& row = rows[first + k];
      const text::BidiParagraph& line = lines[k];
      std::size_t content = row.glyphs.size();
      while (row.wrapped && content > 0 && is_space(row.glyphs[content - 1].c)) --content;
      std::vector<Glyph> glyphs;
      glyphs.reserve(row.glyphs.size());
      for (std::size_t i : line.order) {
        if (i >= content) continue;
        Glyph g = row.glyphs[i];
        if (line.levels[i] % 2 == 1) g.c = text::mirrored(g.c);
        glyphs.push_back(g);
      }
      glyphs.insert(glyphs.end(), row.glyphs.begin() + static_cast<std::ptrdiff_t>(content), row.glyphs.end());
      row.glyphs = std::move(glyphs);
      restart_row(row);
    }
    first = last + 1;
  }
}

}  // namespace

namespace {

void write_float(SipHasher13& h, float v) {
  if (std::isnan(v)) v = std::numeric_limits<float>::quiet_NaN();  // one NaN for all
  h.write_u32(std::bit_cast<std::uint32_t>(v));
}

// Everything a layout depends on besides the baked fonts.
std::uint64_t layout_key(const FontBook& fonts, const LayoutJob& job) {
  SipHasher13 h;
  h.write_str(job.text);
  h.write_u64(job.sections.size());
  for (const LayoutSection& s : job.sections) {
    h.write_u64(s.byte_start);
    h.write_u64(s.byte_end);
    write_float(h, s.format.font.size);
    h.write_str(s.format.font.family.name);
    h.write_u32(std::uint32_t{s.format.color.r} << 24 | std::uint32_t{s.format.color.g} << 16 |
                std::uint32_t{s.format.color.b} << 8 | s.format.color.a);
  }
  write_float(h, job.wrap_width);
  h.write_u64(job.max_rows);
  h.write_str(job.overflow);
  h.write_u8(static_cast<std::uint8_t>(job.halign));
  h.write_u8(static_cast<std::uint8_t>(job.order()));
  write_float(h, fonts.text_floor());
  return h.finish();
}

std::shared_ptr<const Galley> lay_out(const FontBook& fonts, LayoutJob job);

}  // namespace

std::shared_ptr<const Galley> layout(const FontBook& fonts, LayoutJob job) {
  if (!fonts.keeps_layouts()) return lay_out(fonts, std::move(job));
  const std::uint64_t key = layout_key(fonts, job);
  if (auto kept = fonts.kept_layout(key)) return kept;
  std::optional<float> smallest;
  bool exact = true;
  for (const LayoutSection& s : job.sections) {
    exact = exact && fonts.measures_exactly(s.format.font);
  }
  auto galley = lay_out(fonts, std::move(job));
  // Measured with stand-ins (a size not baked yet): shown, but laid out again next frame.
  if (!exact) return galley;
  for (const LayoutSection& s : galley->job.sections)
    if (s.byte_end > s.byte_start && (!smallest || s.format.font.size < *smallest)) smallest = s.format.font.size;
  fonts.keep_layout(key, galley, smallest);
  return galley;
}

namespace {

std::shared_ptr<const Galley> lay_out(const FontBook& fonts, LayoutJob job) {
  fonts.note_layout_made();
  cap_text(job);
  auto galley = std::make_shared<Galley>();
  std::vector<ResolvedFont> resolved;
  resolved.reserve(job.sections.size());
  for (LayoutSection& s : job.sections) {
    resolved.push_back(fonts.resolve(s.format.font));
    // The galley keeps the size it was laid out at (the floor's, when it asked for less), so it is
    // drawn at that size whenever it is drawn.
    s.format.font.size = resolved.back().size;
    if (s.byte_end > s.byte_start) fonts.note_laid_out(resolved.back().size);
  }
  const float wrap = std::isnan(job.wrap_width) ? INF : std::max(job.wrap_width, 0.0f);

  std::vector<Row> rows(1);
  bool overflowed = false;
  for (std::uint32_t si = 0; si < job.sections.size() && !overflowed; ++si) {
    const LayoutSection& sec = job.sections[si];
    const std::size_t b = std::min(sec.byte_start, job.text.size());
    const std::size_t e = std::clamp(sec.byte_end, b, job.text.size());
    const std::string_view text = std::string_view(job.text).substr(b, e - b);
    if (rows.back().glyphs.empty()) rows.back().section = si;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const char32_t c = unicode::next_code_point(text, pos);
      if (c == U'\r' && pos < text.size() && text[pos] == '\n') continue;  // CR LF is one break
      if (c == U'\n') {
        rows.back().ends_with_newline = true;
        rows.emplace_back().section = si;
        continue;
      }
      Row& row = rows.back();
      float adv = is_format_character(c) ? 0.0f : resolved[si].advance(c == U'\t' ? U' ' : c);
      if (is_space(c)) adv = std::max(adv, MIN_SPACE_EM * resolved[si].size);
      const float x = row.glyphs.empty() ? 0.0f : row.glyphs.back().x + row.glyphs.back().advance;
      if (!is_space(c) && !row.glyphs.empty() && x + adv > wrap) {
        if (job.max_rows == 1) {  // no wrapping under a one-row limit: the row overflows
          overflowed = true;
          break;
        }
        // Break after the last space of the row, else before this character.
        std::size_t cut = row.glyphs.size();
        for (std::size_t i = row.glyphs.size(); i-- > 0;) {
          if (is_space(row.glyphs[i].c)) {
            cut = i + 1;
            break;
          }
        }
        Row next;
        next.section = si;
        next.glyphs.assign(row.glyphs.begin() + static_cast<std::ptrdiff_t>(cut), row.glyphs.end());
        row.glyphs.resize(cut);
        row.wrapped = true;
        restart_row(next);
        rows.push_back(std::move(next));
      }
      Row& target = rows.back();
      const float tx = target.glyphs.empty() ? 0.0f : target.glyphs.back().x + target.glyphs.back().advance;
      target.glyphs.push_back({c, tx, adv, si});
    }
  }

  if (rows.size() > job.max_rows) {
    rows.resize(job.max_rows);
    overflowed = true;
  }
  if (job.max_rows == 1 && !rows.empty() && content_width(rows[0]) > wrap) overflowed = true;
  if (overflowed && !rows.empty() && job.max_rows > 0) {
    Row& last = rows.back();
    last.ends_with_newline = false;
    const std::uint32_t si = last.glyphs.empty() ? static_cast<std::uint32_t>(job.sections.size() - 1)
                                                 : last.glyphs.back().section;
    std::vector<Glyph> tail;
    float tail_width = 0;
    if (!job.sections.empty()) {
      std::size_t pos = 0;
      while (pos < job.overflow.size()) {
        const char32_t c = unicode::next_code_point(job.overflow, pos);
        const float adv = resolved[si].advance(c);
        tail.push_back({c, 0, adv, si});
        tail_width += adv;
      }
    }
    while (!last.glyphs.empty() &&
           (last.glyphs.back().x + last.glyphs.back().advance + tail_width > wrap || is_space(last.glyphs.back().c))) {
      last.glyphs.pop_back();
    }
    last.glyphs.insert(last.glyphs.end(), tail.begin(), tail.end());
    restart_row(last);
    galley->elided = true;
  }

  if (job.order() == TextOrder::logical && text::has_hebrew(job.text)) reorder_rows(rows);

  float y = 0, widest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    float height = 0;
    for (const Glyph& g : row.glyphs) height = std::max(height, resolved[g.section].row_height());
    if (height == 0 && !resolved.empty()) {
      // An empty row takes the height of the format it stands in.
      height = resolved[std::min<std::size_t>(row.section, resolved.size() - 1)].row_height();
    }
    const float w = content_width(row);
    row.rect = Rect{{0, y}, {w, y + height}};
    y += height;
    widest = std::max(widest, w);
  }
  for (Row& row : rows) {
    const float shift = align_in(job.halign, 0, widest, row.rect.width());
    if (shift != 0) {
      for (Glyph& g : row.glyphs) g.x += shift;
      row.rect = row.rect.translate({shift, 0});
    }
  }
  if (job.text.empty()) rows.clear();
  galley->rect = Rect{{0, 0}, {widest, y}};
  if (job.text.empty()) galley->rect = Rect{{0, 0}, {0, resolved.empty() ? 0 : resolved[0].row_height()}};
  galley->rows = std::move(rows);
  galley->job = std::move(job);
  return galley;
}

}  // namespace

}  // namespace halvoro::ui::kit
