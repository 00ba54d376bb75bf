#pragma once
// State the text panels keep between frames inside `BoardViewState`: the scroll state of each
// self-scrolling panel, the justified-paragraph and rich-text caches, the live stream's inline
// video, and the repaint the panels ask of the application for the next frame.

#include <chrono>
#include <expected>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/ui/kit/galley.h"
#include "src/ui/kit/ui.h"
#include "src/ui/live_stream/types.h"

namespace halvoro::ui {

// One self-scrolling panel: points scrolled from the top, seconds left to wait, and whether the
// wait is the one at the end.
struct AutoScrollState {
  static constexpr float WAIT_SECONDS = 4.0f;

  float offset = 0.0f;
  float pause = WAIT_SECONDS;
  bool at_end = false;
  // When the panel next needs a frame, in seconds from the frame that moved it last: none while
  // its text fits or while no frame has drawn it since the board started its frame.
  std::optional<double> due_in;

  bool overflowing = false;  // the text is longer than its area: it glides (kept by each frame)

  // Back to the top with a fresh wait.
  void reset() { *this = AutoScrollState{}; }
  // Seconds until the text next moves: 0 while it glides, the wait left while it waits (the end
  // of the wait at the end is the jump to the top), none while it fits.
  std::optional<float> seconds_to_next_motion() const {
    if (!overflowing) return std::nullopt;
    return pause;
  }
  bool moving() const { return seconds_to_next_motion() == 0.0f; }

  // Where it stands (the frame it asks for aside).
  friend bool operator==(const AutoScrollState& a, const AutoScrollState& b) {
    return a.offset == b.offset && a.pause == b.pause && a.at_end == b.at_end;
  }
};

// A table of equal rows too long for its area, stepping through them so that each can be read
// standing still: it holds at the top, moves one row, holds again, and so on to the last rows,
// then returns to the top. The offset is a function of the time into the cycle (`phase`).
struct RowScrollState {
  static constexpr float HOLD_SECONDS = 3.0f;  // at each position
  static constexpr float STEP_SECONDS = 0.3f;  // to move one row

  float phase = 0.0f;      // seconds into the cycle
  float offset = 0.0f;     // points scrolled from the top, for this frame
  std::size_t steps = 0;   // positions after the first; 0: the rows fit and never move
  float pitch = 0.0f;      // a row and the gap under it, in points
  // When the table next needs a frame, like AutoScrollState::due_in: at once while a row moves,
  // at the end of the hold while it holds; none while it fits or has not been drawn this frame.
  std::optional<double> due_in;

  // One cycle: every position held, every step moved, back to the top at once.
  float cycle_seconds() const { return static_cast<float>(steps + 1) * HOLD_SECONDS + static_cast<float>(steps) * STEP_SECONDS; }
  // Seconds until the rows next move from where they stand: 0 while they move, none when they
  // never move (they fit).
  std::optional<float> seconds_to_next_motion() const;
  bool moving() const { return seconds_to_next_motion() == 0.0f; }
  // Back to the top, holding.
  void reset() { *this = RowScrollState{}; }
};

// Advances `state` by `dt` for a table of `steps` positions after the first, `pitch` apart, and
// sets its offset. A new number of steps or a new pitch starts the cycle again.
void advance_row_scroll(RowScrollState& state, std::size_t steps, float pitch, float dt);

// The justified text last produced, keyed by the hash of its input text and the width and size in
// tenths of a point.
struct ParagraphGalleyCache {
  std::string text;
  std::uint64_t text_hash = 0;
  std::int32_t width_x10 = 0;
  std::int32_t size_x10 = 0;
  std::uint64_t fonts_generation = 0;  // the font atlas it was measured with
};

// The ticker line as laid out for its bar, made again only when the text, its size, its colour or
// the fonts change: a long line costs its bidi pass and its layout once, not every frame.
struct TickerLayout {
  std::shared_ptr<const kit::Galley> galley;
  std::uint64_t text_hash = 0;
  std::int32_t size_x10 = 0;
  std::uint32_t colour = 0;
  std::uint64_t fonts_generation = 0;
  bool right_to_left = false;  // the base direction of the text: it then runs left to right
};

// The laid-out rich text of the Jewish History page, keyed by the hash of the page text, of the
// three palette colours it uses, and the width and size in tenths of a point. No content until
// the panel first draws it.
struct RichTextCache {
  std::shared_ptr<const kit::LayoutJob> content;
  std::uint64_t text_hash = 0;
  std::uint64_t colours_hash = 0;
  std::int32_t width_x10 = 0;
  std::int32_t size_x10 = 0;
};

// The live-stream panel's inline video: no texture and no worker until a run starts. Only the main
// thread touches it; the worker is reached through the two channels.
struct InlineVideoState {
  using Clock = std::chrono::steady_clock;

  std::shared_ptr<kit::Texture> texture;       // the newest frame; none before the first and after a stop
  std::optional<InlineVideoReceiver> frames;   // the running worker's messages
  std::optional<InlineStopSender> stop;        // sending on it, or dropping it, stops the worker
  InlineViewSize view_sent;                    // the view size the running worker was told
  std::string source_key;
  std::string texture_name;
  std::optional<std::string> status;
  std::optional<std::string> last_error;
  std::optional<Clock::time_point> retry_at;
  std::uint32_t attempts = 0;  // consecutive failed runs, saturating
  bool active = false;         // a worker was started and has not ended or been stopped
  bool attempted = false;      // a start was made for this source and not yet cleared
  // The texture holds a frame of the running worker (not one left over from an earlier run).
  bool frame_current = false;
  // The card was drawn in this frame; the end of the frame stops a worker no card shows.
  bool drawn = false;
  // The monotonic clock (tests put their own in).
  Clock::time_point (*now)() = &Clock::now;
  // The time limits the workers run with (tests shorten them).
  InlineRunLimits limits;
  // "Open external" while it resolves the source and starts a player off the main thread: its
  // message, or its error.
  std::optional<OneShotReceiver<std::expected<std::string, std::string>>> external;
};

// The earliest repaint the board's panels asked for during a frame, in seconds from now. `render`
// clears it at the start of every frame; the application reads it after `render` and passes it
// to the shell (the donations card asks for 0.25 s while its codes rotate, the flash for its next
// change).
struct RepaintRequest {
  std::optional<double> after;

  void request(double seconds) {
    if (!(seconds >= 0)) seconds = 0;
    if (!after || seconds < *after) after = seconds;
  }
  void request(const std::optional<double>& seconds) {
    if (seconds) request(*seconds);
  }
};

}  // namespace halvoro::ui
