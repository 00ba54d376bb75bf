#pragma once
// State the text panels keep between frames inside `BoardViewState`. The scroll state and the
// paragraph cache are plain records; the rich-text cache and the inline-video state are filled in
// by the panels that use them.

#include <cstdint>
#include <string>

namespace halvoro::ui {

// One self-scrolling panel: points scrolled from the top, seconds left to wait, and whether the
// wait is the one at the end.
struct AutoScrollState {
  float offset = 0.0f;
  float pause = 4.0f;
  bool at_end = false;

  friend bool operator==(const AutoScrollState&, const AutoScrollState&) = default;
};

// The justified text last produced, keyed by the hash of its input text and the width and size in
// tenths of a point.
struct ParagraphGalleyCache {
  std::string text;
  std::uint64_t text_hash = 0;
  std::int32_t width_x10 = 0;
  std::int32_t size_x10 = 0;
};

// The laid-out rich text of the Jewish History page; empty until the panel first draws it.
struct RichTextCache {};

// The live-stream panel's inline video: no texture and no worker until a run starts.
struct InlineVideoState {};

}  // namespace halvoro::ui
