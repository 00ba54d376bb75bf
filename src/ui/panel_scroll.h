#pragma once
// Self-scrolling text panels and justified paragraphs. A panel whose text is longer than its area
// waits at the top, glides down at a fixed pace, waits at the end and jumps back to the top; a text
// that fits stays still. English texts are re-flowed so that every full line reaches the right
// margin, and the result is cached until the text, the width or the size changes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/kit/ui.h"
#include "src/ui/panel_state.h"
#include "src/ui/render.h"

namespace halvoro::ui {

inline constexpr float SCROLL_POINTS_PER_SECOND = 22.0f;
// A text scrolls only when it overflows its area by more than this.
inline constexpr float SCROLL_SLACK = 1.0f;

// One frame of the scroll cycle, after the area was shown: `max_offset` is the content height less
// the visible height, `current` the area's offset after the frame (wheel and drag may have moved
// it). Leaves in `state.offset` the offset to set on the next frame.
void advance_auto_scroll(AutoScrollState& state, float max_offset, float current, float dt, float multiplier);

// A width or a size in tenths of a point, as the paragraph caches key their layouts.
std::int32_t tenths(float v);

// A vertical scroll area under `key` whose offset follows `state`; `content` draws into it. Draws
// nothing and leaves the state alone when `content` is empty of meaning: callers check that.
// `min_size` is the area's smallest size (a table's rows may need less than the panels' default).
void auto_scroll_area(kit::Ui& ui, std::string_view key, AutoScrollState& state, float dt, float multiplier,
                      const kit::AddContents& content, kit::Vec2 min_size = {64, 64});

// `text` (logical order) in primary-text colour at `size` (already scaled), its lines aligned by
// `halign`, in a panel that scrolls by itself. It is wrapped as it stands and each row is then put
// into visual order, so the rows of a right-to-left paragraph read top-down; a text that needs no
// wrapping is drawn as `text::visual` of it. A text of white space only draws nothing and keeps the
// state.
void auto_scroll_text_panel(kit::Ui& ui, std::string_view key, const BoardPalette& palette, std::string_view text,
                            kit::Align halign, AutoScrollState& state, float size, float dt, float multiplier,
                            kit::Vec2 min_size = {64, 64});
// The body of the scroll area: one wrapped label across the full width.
void auto_scroll_content(kit::Ui& ui, std::string_view text, const BoardPalette& palette, float size, kit::Align halign);

// Brings `cache.text` up to date for `text` at `size` and the width; true when it was rebuilt. A
// layout made before the fonts are baked is used for the frame but not kept.
bool cached_paragraph_galley(ParagraphGalleyCache& cache, const kit::FontBook& fonts, std::string_view text, float size,
                             float available_width);
// The same for the area's available width.
bool cached_paragraph_galley(ParagraphGalleyCache& cache, const kit::Ui& ui, std::string_view text, float size);

// The paragraphs of `text` (runs of non-blank lines) re-flowed into lines of the available width
// less 6 (at least 40) in the proportional family at `size`, every line but a paragraph's last
// widened to the margin; one blank line between paragraphs.
std::string layout_justified_paragraphs(const kit::FontBook& fonts, std::string_view text, float size,
                                        float available_width);
std::string layout_justified_paragraphs(const kit::Ui& ui, std::string_view text, float size);

// Appends one paragraph of `words`, re-flowed to `width` and justified, to `out`; empties `words`.
void justify_paragraph(std::string& out, std::vector<std::string_view>& words, float space, float width,
                       const kit::FontBook& fonts, const kit::FontId& font);

}  // namespace halvoro::ui
