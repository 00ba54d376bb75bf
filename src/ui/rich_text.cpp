/*
 * Turns page text with a few HTML tags into one layout job and shows it in a scrolling area. A
 * single pass collects plain text in a pending run; a known tag flushes that run in the current
 * format and then changes the open-tag counters or adds a line break. Entities are decoded at the
 * flush, after the tags have been split off, so an escaped angle bracket shows as a character and
 * never starts a tag. The finished job is cached under hashes of text and colours plus width and
 * size, so an unchanged page is not parsed again.
 */
#include "src/ui/rich_text.h"

#include <array>
#include <cmath>
#include <utility>

#include "src/base/numeric.h"
#include "src/base/siphash.h"
#include "src/base/unicode.h"
#include "src/ui/panel_scroll.h"
#include "src/ui/theme.h"

namespace halvoro::ui {

using kit::FontId;
using kit::Ui;

namespace {

// Continues behind each replacement, so inserted text is not searched again for the same pattern.
// The pattern must not be empty: it would match at every position and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// The first run of non-white-space characters.
std::string_view first_word(std::string_view s) {
  // Reads whole code points, so white space outside ASCII ends the word too. The result points
  // into s, and is empty when s holds only white space.
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const char32_t c = unicode::next_code_point(s, pos);
    if (unicode::is_white_space(c)) {
      if (start != std::string_view::npos) return s.substr(start, at - start);
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// What is kept of a tag; attributes such as a link's target are dropped.
struct Tag {
  std::string name;
  bool closing = false;
};

// The leading slash goes before the word is taken and trailing ones after it, so "/DIV" gives a
// closing "div", while "br/" and "br /" both give "br". Empty content gives an empty name, which
// matches no known tag.
Tag parse_tag(std::string_view content) {
  Tag tag;
  std::string_view rest = unicode::trim(content);
  if (!rest.empty() && rest.front() == '/') {
    tag.closing = true;
    rest.remove_prefix(1);
  }
  std::string_view name = first_word(rest);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  tag.name = unicode::to_ascii_lower(name);
  return tag;
}

// A closing tag without an opening one leaves the counter at 0. The unsigned value would otherwise
// wrap to a huge number and keep the style on for the rest of the page.
void decrement(std::uint32_t& counter) {
  if (counter > 0) --counter;
}

}  // namespace

kit::TextFormat rich_text_break_format() { return {FontId::proportional(14.0f), kit::Color32::rgb(160, 160, 160)}; }

void decode_html_entities(std::string& run, const RichTextStyleDepths& depths, kit::Color32 default_colour,
                          kit::Color32 link_colour, float font_size, kit::LayoutJob& job) {
  if (run.empty()) return;
  // One pattern after the other, in this order.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> ENTITIES = {{
      {"&nbsp;", " "},
      {"&amp;", "&"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&ndash;", "\u2013"},
      {"&mdash;", "\u2014"},
  }};
  for (const auto& [from, to] : ENTITIES) replace_all(run, from, to);
  kit::TextFormat format;
  format.font.size = font_size;
  // Bold and italic both select the bold family; there is no separate italic face.
  format.font.family = depths.bold > 0 || depths.italic > 0 ? bold_family() : kit::FontFamily::proportional();
  format.color = depths.link > 0 ? link_colour : default_colour;
  job.append(run, format);
  // Emptied so that the caller can go on collecting the next run in the same string.
  run.clear();
}

kit::LayoutJob build_rich_text_job(std::string_view text, kit::Color32 default_colour, kit::Color32 link_colour,
                                   float font_size) {
  kit::LayoutJob job;
  job.wrap_width = NAN;  // the label wraps it at the panel's width
  // Counters rather than a stack: nested tags of one kind need as many closings, and overlapping
  // tags need not close in order.
  RichTextStyleDepths depths;
  std::string run;
  const auto flush = [&] { decode_html_entities(run, depths, default_colour, link_colour, font_size, job); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Comparing single bytes is sound in UTF-8, as the byte of an ASCII character never occurs
    // inside a longer sequence.
    if (c != '<') {
      run.push_back(c);
      ++i;
      continue;
    }
    // Without a closing bracket the rest of the text counts as the tag's content, and the loop
    // ends after it.
    const std::size_t close = text.find('>', i + 1);
    const std::string_view content =
        close == std::string_view::npos ? text.substr(i + 1) : text.substr(i + 1, close - i - 1);
    i = close == std::string_view::npos ? text.size() : close + 1;

    const Tag tag = parse_tag(content);
    const std::string& n = tag.name;
    const bool known = n == "b" || n == "strong" || n == "i" || n == "em" || n == "u" || n == "a" || n == "p" ||
                       n == "div" || n == "br" || n == "span";
    if (!known) continue;  // dropped without a flush: the text on both sides stays one run
    // Must come before the counters change, since the pending text still belongs to the old
    // format. A span has no other effect than this flush.
    flush();
    if (n == "b" || n == "strong") {
      tag.closing ? decrement(depths.bold) : void(++depths.bold);
    } else if (n == "i" || n == "em") {
      tag.closing ? decrement(depths.italic) : void(++depths.italic);
    } else if (n == "u") {
      tag.closing ? decrement(depths.underline) : void(++depths.underline);
    } else if (n == "a") {
      tag.closing ? decrement(depths.link) : void(++depths.link);
    } else if (n == "p") {
      // Only the closing paragraph tag breaks, leaving an empty line; a closing div ends the line,
      // and br breaks in either form.
      if (tag.closing) job.append("\n\n", rich_text_break_format());
    } else if (n == "div") {
      if (tag.closing) job.append("\n", rich_text_break_format());
    } else if (n == "br") {
      job.append("\n", rich_text_break_format());
    }
  }
  // Text behind the last tag is still pending here and would be lost without this.
  flush();
  return job;
}

// Themes that share these three colours hash alike, so switching between them keeps the cached
// job.
std::uint64_t rich_text_colours_hash(const BoardPalette& palette) {
  SipHasher13 h;
  for (int role : {ROLE_PRIMARY_TEXT, ROLE_SECONDARY_TEXT, ROLE_ACCENT}) {
    const kit::Color32 c = palette[role];
    const std::array<std::uint8_t, 4> bytes = {c.r, c.g, c.b, c.a};
    h.write_u64(bytes.size());
    h.write(bytes.data(), bytes.size());
  }
  return h.finish();
}

bool update_rich_text_cache(RichTextCache& cache, const BoardPalette& palette, std::string_view text, float font_size,
                            float available_width) {
  const std::uint64_t text_hash = hash_text(text);
  const std::uint64_t colours_hash = rich_text_colours_hash(palette);
  // Width and size are compared as integers in tenths, so tiny float differences need not cause a
  // rebuild.
  const std::int32_t w10 = tenths(available_width);
  const std::int32_t z10 = tenths(font_size);
  if (cache.content && cache.text_hash == text_hash && cache.colours_hash == colours_hash &&
      cache.width_x10 == w10 && cache.size_x10 == z10) {
    return false;
  }
  cache.text_hash = text_hash;
  cache.colours_hash = colours_hash;
  cache.width_x10 = w10;
  cache.size_x10 = z10;
  // A new job replaces the old one instead of changing it, so a holder of the earlier pointer
  // keeps an intact job.
  cache.content = std::make_shared<const kit::LayoutJob>(
      build_rich_text_job(text, palette[ROLE_PRIMARY_TEXT], palette[ROLE_ACCENT], font_size));
  return true;
}

void jewish_history_text(Ui& ui, std::string_view key, const BoardPalette& palette, std::string_view text,
                         RichTextCache& cache, AutoScrollState& scroll_state, float font_size, float dt,
                         float multiplier) {
  update_rich_text_cache(cache, palette, text, font_size, ui.available_width());
  // Own reference, which keeps the job alive while the area is drawn, independent of the cache.
  const std::shared_ptr<const kit::LayoutJob> job = cache.content;
  auto_scroll_area(ui, key, scroll_state, dt, multiplier, [&](Ui& body) {
    // Claims the full width even when the lines are short.
    body.set_min_width(body.available_width());
    Ui column = body.child(body.available_rect(), kit::Layout::top_down(kit::Align::min));
    column.label(*job);
    // The text was laid out in a child, so its rectangle is claimed in the body here; this gives
    // the scrolling area the height of its content.
    body.allocate_rect(column.min_rect());
  });
}

}  // namespace halvoro::ui
