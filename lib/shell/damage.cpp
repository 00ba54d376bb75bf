/*
 * Boils a frame's draw data down to hashes and bounds, then turns the differences between two such
 * summaries into a short list of rectangles. The summaries of the shown and the new frame go to
 * damage_between; damage_since joins the lists of several frames for an older back buffer, and
 * copies_for trades the number of copies against the pixels copied. No state is kept here:
 * summaries and history belong to the caller. A result of nullopt means the whole frame, whereas
 * an empty list means there is nothing to do.
 */
#include "lib/shell/damage.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace shell {
namespace {

// Chained calls depend on their order, so the same vertices drawn in another order count as a
// change.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

// Compares floats by bit pattern, so 0.0f and -0.0f differ. On a little-endian machine the value
// lands in the low 32 bits, which leaves room for a second float shifted by 32.
template <typename T>
std::uint64_t bits(const T& value) {
  std::uint64_t out = 0;
  static_assert(sizeof(T) <= sizeof(out));
  std::memcpy(&out, &value, sizeof(T));
  return out;
}

// Empty operands must be skipped: a default rectangle sits at the origin and would stretch {100,
// 100, 110, 110} to {0, 0, 110, 110}.
DamageRect unite(DamageRect a, DamageRect b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Disjoint or merely touching inputs give a rectangle with x1 <= x0 or y1 <= y0, which empty()
// reports.
DamageRect intersect(DamageRect a, DamageRect b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

std::optional<FrameSummary> summarize(const ImDrawData& data, const TextureGeneration& generation) {
  FrameSummary out;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) return std::nullopt;
      CommandSummary c;
      std::uint64_t h = mix(0, bits(cmd.ClipRect.x) | bits(cmd.ClipRect.y) << 32);
      h = mix(h, bits(cmd.ClipRect.z) | bits(cmd.ClipRect.w) << 32);
      h = mix(h, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      // Without a generation function, new pixels under an unchanged texture id leave the state
      // equal.
      c.state = mix(h, generation ? generation(cmd.TextureId) : 0);
      c.first = out.pieces.size();
      const DamageRect clip{cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned at = 0; at < cmd.ElemCount; at += PIECE_INDICES) {
        // The last piece may be shorter: 9 indices make pieces of 6 and 3.
        const unsigned end = std::min(cmd.ElemCount, at + PIECE_INDICES);
        std::uint64_t ph = 0;
        float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (unsigned i = at; i < end; ++i) {
          // Only vertex contents are hashed, not index values, so geometry that merely moved
          // within the buffers still compares equal.
          const ImDrawVert& v = vtx[idx[i]];
          ph = mix(ph, bits(v.pos.x) | bits(v.pos.y) << 32);
          ph = mix(ph, bits(v.uv.x) | bits(v.uv.y) << 32);
          ph = mix(ph, v.col);
          x0 = std::min(x0, v.pos.x);
          y0 = std::min(y0, v.pos.y);
          x1 = std::max(x1, v.pos.x);
          y1 = std::max(y1, v.pos.y);
        }
        // A piece clipped away entirely is still stored; it takes part in the comparison but adds
        // no area.
        out.pieces.push_back({ph, intersect({x0, y0, x1, y1}, clip)});
      }
      c.count = out.pieces.size() - c.first;
      out.commands.push_back(c);
    }
  }
  return out;
}

std::optional<std::vector<DamageRect>> damage_between(const FrameSummary& shown, const FrameSummary& drawn,
                                                       DamageRect screen, std::size_t max_rects, float margin) {
  if (shown.commands.size() != drawn.commands.size()) return std::nullopt;
  std::vector<DamageRect> rects;
  auto add = [&](DamageRect r) {
    // Tested before growing, since the margin would turn an empty rectangle into a real one.
    if (r.empty()) return;
    r = intersect({r.x0 - margin, r.y0 - margin, r.x1 + margin, r.y1 + margin}, screen);
    if (!r.empty()) rects.push_back(r);
  };
  // The union of the pieces [from, to) of a command.
  auto span = [](const FrameSummary& f, const CommandSummary& c, std::size_t from, std::size_t to) {
    DamageRect r;
    for (std::size_t i = from; i < to; ++i) r = unite(r, f.pieces[c.first + i].bounds);
    return r;
  };
  for (std::size_t i = 0; i < drawn.commands.size(); ++i) {
    const CommandSummary& was = shown.commands[i];
    const CommandSummary& now = drawn.commands[i];
    if (was.state != now.state) {
      // The old place counts too, because what stood there has to be painted over.
      add(span(shown, was, 0, was.count));
      add(span(drawn, now, 0, now.count));
      continue;
    }
    auto same = [&](std::size_t a, std::size_t b) { return shown.pieces[was.first + a] == drawn.pieces[now.first + b]; };
    std::size_t head = 0;
    while (head < was.count && head < now.count && same(head, head)) ++head;
    if (head == was.count && head == now.count) continue;
    // With A B C D before and A X D now, head and tail are both 1, leaving B C and X as damage.
    // Stopping at count - head keeps a piece from being matched from both ends, as when A A
    // becomes A.
    std::size_t tail = 0;
    while (tail < was.count - head && tail < now.count - head && same(was.count - 1 - tail, now.count - 1 - tail))
      ++tail;
    add(span(shown, was, head, was.count - tail));
    add(span(drawn, now, head, now.count - tail));
  }
  // Overlapping rectangles become one; then the pair whose union wastes least, until few are left.
  for (bool merged = true; merged;) {
    // Each merge restarts the search, as the larger box may now overlap a rectangle already passed
    // over.
    merged = false;
    for (std::size_t a = 0; a < rects.size() && !merged; ++a)
      for (std::size_t b = a + 1; b < rects.size() && !merged; ++b)
        if (!intersect(rects[a], rects[b]).empty()) {
          rects[a] = unite(rects[a], rects[b]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(b));
          merged = true;
        }
  }
  while (rects.size() > max_rects) {
    std::size_t best_a = 0, best_b = 1;
    float best = std::numeric_limits<float>::max();
    for (std::size_t a = 0; a < rects.size(); ++a)
      for (std::size_t b = a + 1; b < rects.size(); ++b) {
        // Two 10x10 squares with a gap of 10 between them have a 30x10 box, so joining them wastes
        // 100.
        const float waste = unite(rects[a], rects[b]).area() - rects[a].area() - rects[b].area();
        if (waste < best) best = waste, best_a = a, best_b = b;
      }
    rects[best_a] = unite(rects[best_a], rects[best_b]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
  // Boxes joined for the limit may overlap others, and the shared area is then counted twice.
  float total = 0;
  for (const auto& r : rects) total += r.area();
  // Past about half the screen a whole frame costs no more than the pieces.
  if (total > 0.5f * screen.area()) return std::nullopt;
  return rects;
}

std::vector<DamageRect> copies_for(const std::vector<DamageRect>& rects, float overhead) {
  std::vector<DamageRect> copies;
  for (const DamageRect& r : rects)
    if (!r.empty()) copies.push_back(r);
  // Two copies become one of their box while that saves the most; a handful at most, so each
  // round looks at every pair.
  for (;;) {
    std::size_t best_a = 0, best_b = 0;
    float best = -1;  // what merging the best pair saves; merged while it is not negative
    for (std::size_t a = 0; a < copies.size(); ++a)
      for (std::size_t b = a + 1; b < copies.size(); ++b) {
        // With the default overhead of 131072, two 100x100 rectangles in a 300x300 box save 61072
        // and merge; in a 400x400 box they would lose 8928 and stay apart.
        const float saved = overhead + copies[a].area() + copies[b].area() - unite(copies[a], copies[b]).area();
        if (saved > best) best = saved, best_a = a, best_b = b;
      }
    // Also ends the loop when fewer than two copies remain, since best then keeps its -1.
    if (best < 0) return copies;
    copies[best_a] = unite(copies[best_a], copies[best_b]);
    copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
}

std::optional<std::vector<DamageRect>> damage_since(const DamageHistory& recent, unsigned age) {
  if (age == 0 || age > recent.size()) return std::nullopt;
  std::vector<DamageRect> rects;
  for (std::size_t i = 0; i < age; ++i) {
    // One frame drawn whole within the span makes the sum of the others useless.
    if (!recent[i]) return std::nullopt;
    // Rectangles are appended as they are, so those of different frames may overlap or repeat.
    rects.insert(rects.end(), recent[i]->begin(), recent[i]->end());
  }
  return rects;
}

}  // namespace shell
