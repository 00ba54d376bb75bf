#pragma once
// The Jewish History page text as rich text: its few HTML tags (bold, italics, links, paragraphs,
// line breaks) become formatted runs of one layout job, cached until the text, the colours, the
// width or the size change, and shown in a self-scrolling area.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/ui/kit/galley.h"
#include "src/ui/kit/ui.h"
#include "src/ui/panel_state.h"
#include "src/ui/render.h"

namespace halvoro::ui {

// Open-tag counters while a rich text is parsed.
struct RichTextStyleDepths {
  std::uint32_t bold = 0;
  std::uint32_t italic = 0;
  std::uint32_t underline = 0;  // counted, but it has no visible effect
  std::uint32_t link = 0;
};

// The format of the line breaks that paragraph and break tags add: the toolkit's default text.
kit::TextFormat rich_text_break_format();

// Decodes the entities of the pending `run`, appends it to `job` in the format the counters give,
// and empties the run. An empty run appends nothing.
void decode_html_entities(std::string& run, const RichTextStyleDepths& depths, kit::Color32 default_colour,
                          kit::Color32 link_colour, float font_size, kit::LayoutJob& job);

// The job for a page text at `font_size`: text in `default_colour`, links in `link_colour`.
kit::LayoutJob build_rich_text_job(std::string_view text, kit::Color32 default_colour, kit::Color32 link_colour,
                                   float font_size);

// Hash of palette roles 7, 8 and 9, the colours the job depends on.
std::uint64_t rich_text_colours_hash(const BoardPalette& palette);

// Brings the cache up to date for `text` at `font_size` and the width; true when it was rebuilt.
bool update_rich_text_cache(RichTextCache& cache, const BoardPalette& palette, std::string_view text, float font_size,
                            float available_width);

// Parses (or reuses), and shows the rich text under `key`, scrolling by itself.
void jewish_history_text(kit::Ui& ui, std::string_view key, const BoardPalette& palette, std::string_view text,
                         RichTextCache& cache, AutoScrollState& scroll_state, float font_size, float dt,
                         float multiplier);

}  // namespace halvoro::ui
