// What changed between two frames of draw data: each draw command is summed up by what it would
// put on screen (its vertices in index order, its clip rectangle, its texture and the last upload
// of that texture's pixels) and by where (its vertices' bounds within its clip rectangle). Commands
// that differ from those of the frame on screen give the rectangles that must be drawn again; the
// rest of the screen can stay as it is.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct ImDrawData;

namespace shell {

struct DamageRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // display coordinates, as ImGui's clip rectangles
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  float area() const { return empty() ? 0.0f : (x1 - x0) * (y1 - y0); }
  friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

// A run of a command's indices (one quad's worth, as ImGui draws rectangles and glyphs): what it
// draws and where.
struct Piece {
  std::uint64_t hash = 0;
  DamageRect bounds;  // within the command's clip rectangle
  friend bool operator==(const Piece&, const Piece&) = default;
};

struct CommandSummary {
  std::uint64_t state = 0;  // clip rectangle, texture and that texture's last upload
  std::size_t first = 0;    // its pieces in FrameSummary::pieces
  std::size_t count = 0;
};

struct FrameSummary {
  std::vector<CommandSummary> commands;
  std::vector<Piece> pieces;
};

inline constexpr unsigned PIECE_INDICES = 6;

// Texture id to the count of the last upload of its pixels (0: never uploaded).
using TextureGeneration = std::function<std::uint64_t(void* texture_id)>;

// The summary of a frame, in drawing order; none when a command is a callback (such a frame is
// always drawn whole).
std::optional<FrameSummary> summarize(const ImDrawData& data, const TextureGeneration& generation);

// The rectangles to draw again, at most `max_rects` (near ones merged), grown by `margin`: for a
// command whose state changed, all of it then and now; else the pieces between the longest equal
// start and end, then and now. None when the whole frame must be drawn (the command lists differ
// in length, or the damage covers most of the screen anyway). An empty list: nothing changed.
std::optional<std::vector<DamageRect>> damage_between(const FrameSummary& shown, const FrameSummary& drawn,
                                                       DamageRect screen, std::size_t max_rects = 4,
                                                       float margin = 2.0f);

// What one copy to the window costs beyond its pixels (a request to the display server and its
// round trip), in pixels copied: about 128 K of them.
inline constexpr float COPY_OVERHEAD_PIXELS = 128.0f * 1024.0f;

// The copies that put `rects` on the window: two of them are copied as their bounding box once
// wherever that costs no more than copying them apart (each copy costing `overhead` pixels more
// than its own), down to one box of all. The fewer the copies, the shorter the screen shows parts
// of two frames.
std::vector<DamageRect> copies_for(const std::vector<DamageRect>& rects, float overhead = COPY_OVERHEAD_PIXELS);

// The damage of the frames drawn lately, newest first: none for a frame drawn whole.
using DamageHistory = std::deque<std::optional<std::vector<DamageRect>>>;
inline constexpr std::size_t DAMAGE_HISTORY = 4;

// What must be copied to a back buffer that holds the frame of `age` presents ago (0: its content
// is unknown) to bring it up to the newest frame: the damage of the newest `age` frames. None when
// all of it must be copied.
std::optional<std::vector<DamageRect>> damage_since(const DamageHistory& recent, unsigned age);

}  // namespace shell
