/*
 * Moves text that is too long for its area and breaks plain text into justified lines. Each frame
 * a text panel shows its content at the offset kept in its state, reads back where the area ended
 * up and advances the state by the frame time, which gives the next frame's offset and the time
 * until a redraw is due. Row scrolling instead derives its offset from a single phase that holds
 * at each row. The paragraph functions know nothing of scrolling: a caller lays the text out
 * first, usually through a cache it owns, and passes the finished lines to a panel.
 */
#include "src/ui/panel_scroll.h"

#include <algorithm>
#include <cmath>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/ui/kit/measure.h"

namespace halvoro::ui {

using kit::FontId;
using kit::Ui;

namespace {

// Tenths of a point, to the nearest whole number (halves away from zero).
void append_words(std::vector<std::string_view>& words, std::string_view line) {
  // The words are views into `line`, so the text behind it must outlive the vector. `at` keeps
  // where the character began, because decoding it moves `pos` on; a word therefore ends before
  // its white space.
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < line.size()) {
    const std::size_t at = pos;
    const char32_t c = unicode::next_code_point(line, pos);
    if (unicode::is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end of the line has no white space to close it and is added here.
  if (start != std::string_view::npos) words.push_back(line.substr(start));
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::int32_t tenths(float v) { return num::saturating_cast<std::int32_t>(std::round(static_cast<double>(v) * 10.0)); }

void advance_auto_scroll(AutoScrollState& state, float max_offset, float current, float dt, float multiplier) {
  if (!(max_offset > SCROLL_SLACK)) {  // fits (or NaN): back to the top-wait at once
    state.reset();
    return;
  }
  // A glide needs a frame each time it has moved a whole point (the glyphs stand on whole
  // points); a wait needs one when it ends.
  const float speed = clamp_scroll_multiplier(multiplier) * SCROLL_POINTS_PER_SECOND;
  state.overflowing = true;
  // The offset the area ended at wins over the stored one, so the glide carries on from where a
  // wheel or drag left it; a non-finite offset counts as the top.
  state.offset = std::clamp(std::isfinite(current) ? current : 0.0f, 0.0f, max_offset);
  if (state.pause > 0) {
    state.pause = std::max(state.pause - dt, 0.0f);
    // The end-wait is over: the reset takes the text back to the top and its wait, and the flag is
    // set once more because the text still overflows.
    if (state.pause == 0 && state.at_end) {
      state.reset();
      state.overflowing = true;
    }
    state.due_in = state.pause > 0 ? state.pause : 1.0 / speed;
    return;  // a top-wait that ends here glides from the next frame
  }
  // With a clamped multiplier of 1 the speed is 22 points a second: a frame of 0.1 s moves 2.2
  // points, and the next whole point is due after 1/22, about 0.045 s.
  state.offset += dt * speed;
  state.due_in = 1.0 / speed;
  if (state.offset >= max_offset) {
    state.offset = max_offset;
    state.pause = AutoScrollState::WAIT_SECONDS;
    state.at_end = true;
    state.due_in = state.pause;
  }
}

// One period is a hold followed by a step, and `into` is the time since the current one began.
// During the hold the rest of it is returned, after it 0, as the rows may be moving. Without steps
// nothing will move, hence no value.
std::optional<float> RowScrollState::seconds_to_next_motion() const {
  if (steps == 0) return std::nullopt;
  const float period = HOLD_SECONDS + STEP_SECONDS;
  const float at = std::clamp(phase, 0.0f, cycle_seconds());
  const float position = std::min(std::floor(at / period), static_cast<float>(steps));
  const float into = at - position * period;
  return into < HOLD_SECONDS ? HOLD_SECONDS - into : 0.0f;
}

void advance_row_scroll(RowScrollState& state, std::size_t steps, float pitch, float dt) {
  // A changed row count or pitch restarts the cycle, because the old phase would stand for another
  // place in the new rows.
  if (steps != state.steps || pitch != state.pitch) {
    state.reset();
    state.steps = steps;
    state.pitch = pitch;
  }
  if (steps == 0 || !(pitch > 0)) {
    state.offset = 0;
    state.due_in.reset();
    return;
  }
  const float cycle = state.cycle_seconds();
  // The wrap by `fmod` is what takes the rows back to the top. A negative or non-finite frame time
  // adds nothing.
  state.phase = std::fmod(state.phase + (std::isfinite(dt) && dt > 0 ? dt : 0.0f), cycle);
  const float period = RowScrollState::HOLD_SECONDS + RowScrollState::STEP_SECONDS;
  const float position = std::min(std::floor(state.phase / period), static_cast<float>(steps));
  const float into = state.phase - position * period;
  // Eased, so that a row arrives gently where it stops.
  float step = 0;
  if (into > RowScrollState::HOLD_SECONDS && position < static_cast<float>(steps)) {
    // With `position` 2 and a quarter of the step gone, t = 0.25 gives 0.0625 · 2.5 ≈ 0.156, so
    // the offset is about 2.156 pitches.
    const float t = std::min((into - RowScrollState::HOLD_SECONDS) / RowScrollState::STEP_SECONDS, 1.0f);
    step = t * t * (3 - 2 * t);
  }
  state.offset = (position + step) * pitch;
  state.due_in = state.seconds_to_next_motion();
}

void auto_scroll_area(Ui& ui, std::string_view key, AutoScrollState& state, float dt, float multiplier,
                      const kit::AddContents& content, kit::Vec2 min_size) {
  const kit::ScrollOutput out = kit::vertical_scroll_area(ui, key, state.offset, content, min_size);
  // A negative maximum would turn the bounds of the clamp round, which `std::clamp` does not
  // allow, so it is raised to 0 first.
  const float max = std::max(out.max_offset, 0.0f);
  advance_auto_scroll(state, max, std::clamp(out.offset, 0.0f, max), dt, multiplier);
}

void auto_scroll_text_panel(Ui& ui, std::string_view key, const BoardPalette& palette, std::string_view text,
                            kit::Align halign, AutoScrollState& state, float size, float dt, float multiplier,
                            kit::Vec2 min_size) {
  if (unicode::trim(text).empty()) return;
  auto_scroll_area(
      ui, key, state, dt, multiplier, [&](Ui& body) { auto_scroll_content(body, text, palette, size, halign); },
      min_size);
}

void auto_scroll_content(Ui& ui, std::string_view text, const BoardPalette& palette, float size, kit::Align halign) {
  // The full width gives `halign` room to align in. The allocation at the end hands the column's
  // extent to the area, whose overflow is measured from it.
  ui.set_min_width(ui.available_width());
  Ui column = ui.child(ui.available_rect(), kit::Layout::top_down(halign));
  column.label(kit::LayoutJob::logical(std::string(text), FontId::proportional(size), palette[ROLE_PRIMARY_TEXT]));
  ui.allocate_rect(column.min_rect());
}

bool cached_paragraph_galley(ParagraphGalleyCache& cache, const kit::FontBook& fonts, std::string_view text, float size,
                             float available_width) {
  const std::uint64_t h = hash_text(text);
  // Keys in tenths absorb tiny changes: widths 412.31 and 412.34 both give 4123 and share a
  // layout, while 412.4 gives 4124 and rebuilds it.
  const std::int32_t w10 = tenths(available_width);
  const std::int32_t z10 = tenths(size);
  // A new font set (an apply of another font) measures every word anew.
  if (h == cache.text_hash && w10 == cache.width_x10 && z10 == cache.size_x10 &&
      cache.fonts_generation == fonts.generation())
    return false;
  cache.text = layout_justified_paragraphs(fonts, text, size, available_width);
  if (fonts.measures_exactly(FontId::proportional(size))) {
    cache.text_hash = h;
    cache.width_x10 = w10;
    cache.size_x10 = z10;
    cache.fonts_generation = fonts.generation();
  } else {
    // Laid out with stand-in measures (the fonts are not baked yet): shown, but made again next frame.
    cache.text_hash = 0;
    cache.width_x10 = 0;
    cache.size_x10 = 0;
  }
  return true;
}

bool cached_paragraph_galley(ParagraphGalleyCache& cache, const Ui& ui, std::string_view text, float size) {
  return cached_paragraph_galley(cache, ui.ctx().fonts(), text, size, ui.available_width());
}

std::string layout_justified_paragraphs(const kit::FontBook& fonts, std::string_view text, float size,
                                        float available_width) {
  const float width = num::fmax(available_width - 6.0f, 40.0f);
  const FontId font = FontId::proportional(size);
  // At least 1, because justify_paragraph divides by it.
  const float space = num::fmax(kit::space_width(fonts, font), 1.0f);
  std::string out;
  std::vector<std::string_view> words;
  for (std::string_view line : unicode::lines(text)) {
    if (!unicode::trim(line).empty()) {
      append_words(words, line);
      continue;
    }
    justify_paragraph(out, words, space, width, fonts, font);
    // However many blank lines follow one another, `out` ends in at most two line feeds; those
    // before the first paragraph and after the last are cut off at the end.
    if (out.empty()) {
      out += '\n';
    } else if (ends_with(out, "\n\n")) {
    } else if (ends_with(out, "\n")) {
      out += '\n';
    } else {
      out += "\n\n";
    }
  }
  justify_paragraph(out, words, space, width, fonts, font);
  const std::size_t first = out.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of('\n');
  return out.substr(first, last - first + 1);
}

std::string layout_justified_paragraphs(const Ui& ui, std::string_view text, float size) {
  return layout_justified_paragraphs(ui.ctx().fonts(), text, size, ui.available_width());
}

void justify_paragraph(std::string& out, std::vector<std::string_view>& words, float space, float width,
                       const kit::FontBook& fonts, const FontId& font) {
  if (words.empty()) return;
  struct Line {
    std::size_t first = 0, count = 0;
    float words_width = 0;
  };
  std::vector<float> widths;
  widths.reserve(words.size());
  for (std::string_view w : words) widths.push_back(kit::text_width(fonts, w, font));

  std::vector<Line> lines;
  float line_width = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A word joins the line while it and one space still fit. A word wider than the line is not
    // split: it gets a line of its own and runs past the margin.
    if (!lines.empty() && lines.back().count > 0 && line_width + space + widths[i] <= width) {
      line_width += space + widths[i];
      lines.back().count += 1;
      lines.back().words_width += widths[i];
      continue;
    }
    lines.push_back({i, 1, widths[i]});
    line_width = widths[i];
  }

  for (std::size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    if (li > 0) out += '\n';
    const bool last = li + 1 == lines.size();
    const std::size_t gaps = line.count - 1;
    std::size_t extra = 0;
    if (!last && gaps > 0) {
      // Three words of 150 in all, with spaces of 5 and a width of 187, leave 187 − 160 = 27, so 5
      // extra spaces: the two gaps get 4 and 3 spaces, the odd one going to the first gap. The cap
      // allows at most nine spaces in a gap, so a line of few short words can end before the
      // margin.
      const float room = num::fmax(width - (line.words_width + space * static_cast<float>(gaps)), 0.0f);
      extra = std::min(num::saturating_cast<std::size_t>(std::floor(room / space)), 8 * gaps);
    }
    for (std::size_t k = 0; k < line.count; ++k) {
      if (k > 0) {
        const std::size_t gap = k - 1;
        const std::size_t spaces = gaps == 0 ? 1 : 1 + extra / gaps + (gap < extra % gaps ? 1 : 0);
        out.append(spaces, ' ');
      }
      out.append(words[line.first + k]);
    }
  }
  words.clear();
}

}  // namespace halvoro::ui
