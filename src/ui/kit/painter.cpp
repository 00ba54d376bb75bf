/*
 * Records drawing requests as shapes in a list and later replays them, in the same order, as Dear
 * ImGui draw commands. The drawing calls pass through add(), which stores each shape with the
 * painter's current clip in a ShapeList the painter only points to, so several painters can write
 * to one list. Between recording and replay, set() can fill a reserved entry and
 * translate_shapes() can move a finished run of entries; both must happen before emit() reads the
 * list.
 */
#include "src/ui/kit/painter.h"

#include <cmath>

#include <imgui.h>

#include <algorithm>

namespace halvoro::ui::kit {

void Painter::add(Shape shape) {
  // A dropped shape leaves no entry, so next_index() stays where it was.
  if (!clip_.is_positive()) return;  // nothing of it can show
  shapes_->push_back({clip_, std::move(shape)});
}

// The empty stroke has width 0, so visible() is false and emit() draws no outline.
void Painter::rect_filled(Rect r, float rounding, Color32 fill) { add(RectShape{r, rounding, fill, {}}); }
void Painter::rect_stroke(Rect r, float rounding, Stroke stroke) { add(RectShape{r, rounding, TRANSPARENT, stroke}); }
void Painter::rect(Rect r, float rounding, Color32 fill, Stroke stroke) { add(RectShape{r, rounding, fill, stroke}); }
void Painter::circle_filled(Vec2 c, float radius, Color32 fill) { add(CircleShape{c, radius, fill, {}}); }
void Painter::circle(Vec2 c, float radius, Color32 fill, Stroke stroke) { add(CircleShape{c, radius, fill, stroke}); }
void Painter::line(Vec2 a, Vec2 b, Stroke stroke) { add(LineShape{a, b, stroke}); }
void Painter::convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke) {
  add(PolygonShape{std::move(points), fill, stroke});
}
void Painter::image(TextureRef texture, Rect r, Rect uv, Color32 tint) { add(ImageShape{texture, r, uv, tint}); }
void Painter::galley(Vec2 pos, std::shared_ptr<const Galley> g) {
  // emit() dereferences the galley without a check, so a null one has to stop here. With no colour
  // given, each glyph takes the colour of its section.
  if (g && !g->rows.empty()) add(TextShape{pos, std::move(g), std::nullopt});
}
void Painter::galley(Vec2 pos, std::shared_ptr<const Galley> g, Color32 color) {
  if (g && !g->rows.empty()) add(TextShape{pos, std::move(g), color});
}

// The rectangle comes back even when the clip or an empty galley kept the text from being
// recorded, so callers can rely on it for layout.
Rect Painter::text(Vec2 pos, Align2 anchor, std::string s, FontId font, Color32 color) {
  auto g = layout(*fonts_, LayoutJob::simple(std::move(s), std::move(font), color));
  const Rect r = anchor.anchor_rect(pos, g->size());
  galley(r.min, g);
  return r;
}

std::size_t Painter::add_placeholder() {
  // Goes round add() so that the returned index names a real entry even under an empty clip.
  shapes_->push_back({Rect::nothing(), RectShape{}});
  return shapes_->size() - 1;
}

void Painter::set(std::size_t index, Shape shape) {
  // Overwriting in place keeps the reserved position in the drawing order: Frame::show reserves
  // before its body runs, so the fill lands behind the content. The entry takes the clip of the
  // painter that calls set(), and an index past the end is ignored.
  if (index < shapes_->size() && clip_.is_positive()) (*shapes_)[index] = {clip_, std::move(shape)};
}

namespace {

Vec2 shifted(Vec2 p, Vec2 d) { return p + d; }

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

}  // namespace

void translate_shapes(ShapeList& shapes, std::size_t from, Vec2 d) {
  for (std::size_t i = from; i < shapes.size(); ++i) {
    auto& s = shapes[i];
    // The clip moves with its shape, so the same part stays visible: with d.x = 50, a shape at 10
    // clipped to 0..100 becomes one at 60 clipped to 50..150.
    s.clip = s.clip.translate(d);
    std::visit(
        [&](auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, RectShape> || std::is_same_v<T, ImageShape>) {
            shape.rect = shape.rect.translate(d);
          } else if constexpr (std::is_same_v<T, CircleShape>) {
            shape.center = shifted(shape.center, d);
          } else if constexpr (std::is_same_v<T, LineShape>) {
            shape.a = shifted(shape.a, d);
            shape.b = shifted(shape.b, d);
          } else if constexpr (std::is_same_v<T, PolygonShape>) {
            for (auto& p : shape.points) p = shifted(p, d);
          } else {
            // Text is the remaining case. Glyph positions are relative to pos, so the shared,
            // const galley needs no change.
            shape.pos = shifted(shape.pos, d);
          }
        },
        s.shape);
  }
}

void emit(const ShapeList& shapes, const FontBook& fonts, ImDrawList& dl) {
  for (const ClippedShape& s : shapes) {
    if (!s.clip.is_positive()) continue;
    // On whole points: the renderer's scissor truncates a fractional clip and would lose the row
    // or column on its far side (a thin line along a cell's edge then vanishes).
    const Vec2 clip_min{std::round(s.clip.min.x), std::round(s.clip.min.y)};
    // A clip from 10.4 to 20.6 becomes 10 to 21, where truncation would end it at 20.
    const Vec2 clip_max{std::round(s.clip.max.x), std::round(s.clip.max.y)};
    // Passing true intersects with the clip already on the list. Each push needs the pop after the
    // visit.
    dl.PushClipRect(im(clip_min), im(clip_max), true);
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, RectShape>) {
            if (shape.fill.a > 0) dl.AddRectFilled(im(shape.rect.min), im(shape.rect.max), shape.fill.to_straight_abgr(), shape.rounding);
            if (shape.stroke.visible()) {
              // Keep the whole stroke inside the rectangle (ImGui centres it on the path it draws
              // half a point inside the corners it is given).
              const float in = shape.stroke.width / 2 - 0.5f;
              // For width 3 the inset is 1, ImGui's half point puts the path at 1.5, and the
              // stroke covers 0 to 3 from the edge. The corner radius shrinks by the same 1.5 to
              // follow that path, and stops at 0.
              dl.AddRect(im(shape.rect.min + Vec2{in, in}), im(shape.rect.max - Vec2{in, in}),
                         shape.stroke.color.to_straight_abgr(), std::max(shape.rounding - shape.stroke.width / 2, 0.0f), 0,
                         shape.stroke.width);
            }
          } else if constexpr (std::is_same_v<T, CircleShape>) {
            if (shape.fill.a > 0) dl.AddCircleFilled(im(shape.center), shape.radius, shape.fill.to_straight_abgr());
            // Unlike the rectangle's, this stroke is not inset, so a wide one reaches past the
            // radius. Segment count 0 lets ImGui choose.
            if (shape.stroke.visible())
              dl.AddCircle(im(shape.center), shape.radius, shape.stroke.color.to_straight_abgr(), 0, shape.stroke.width);
          } else if constexpr (std::is_same_v<T, LineShape>) {
            if (shape.stroke.visible())
              dl.AddLine(im(shape.a), im(shape.b), shape.stroke.color.to_straight_abgr(), shape.stroke.width);
          } else if constexpr (std::is_same_v<T, PolygonShape>) {
            std::vector<ImVec2> pts;
            for (Vec2 p : shape.points) pts.push_back(im(p));
            // A fill needs three points, while an outline makes do with two.
            if (pts.size() >= 3 && shape.fill.a > 0)
              dl.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), shape.fill.to_straight_abgr());
            if (pts.size() >= 2 && shape.stroke.visible())
              dl.AddPolyline(pts.data(), static_cast<int>(pts.size()), shape.stroke.color.to_straight_abgr(),
                             ImDrawFlags_Closed, shape.stroke.width);
          } else if constexpr (std::is_same_v<T, ImageShape>) {
            if (shape.texture.id != nullptr && shape.tint.a > 0)
              dl.AddImage(shape.texture.id, im(shape.rect.min), im(shape.rect.max), im(shape.uv.min), im(shape.uv.max),
                          shape.tint.to_straight_abgr());
          } else {
            const Galley& g = *shape.galley;
            std::vector<ResolvedFont> resolved;
            // One entry per section in the same order, so that glyph.section indexes both lists.
            for (const auto& sec : g.job.sections) resolved.push_back(fonts.resolve(sec.format.font));
            // Only the glyphs inside the clip rectangle: a long line (the ticker's) is mostly
            // outside its bar. A row's glyphs stand left to right.
            const float left = s.clip.min.x - shape.pos.x, right = s.clip.max.x - shape.pos.x;
            for (const Row& row : g.rows) {
              if (shape.pos.y + row.rect.bottom() < s.clip.min.y || shape.pos.y + row.rect.top() > s.clip.max.y) continue;
              // The binary search needs glyph ends that never decrease along the row. With the
              // clip at 500 and the text at -1000, left is 1500: a glyph ending at 1499 is
              // skipped, one ending at 1503 is drawn although it starts outside.
              auto first = std::partition_point(row.glyphs.begin(), row.glyphs.end(),
                                                [&](const Glyph& gl) { return gl.x + gl.advance < left; });
              for (auto it = first; it != row.glyphs.end() && it->x <= right; ++it) {
                const Glyph& glyph = *it;
                const ResolvedFont& f = resolved[glyph.section];
                // Spaces, and the format characters that take no room, draw nothing.
                if (f.font == nullptr || glyph.c == U' ' || glyph.c == U'\t' || is_format_character(glyph.c)) continue;
                const Color32 c = shape.color ? *shape.color : g.job.sections[glyph.section].format.color;
                if (c.a == 0) continue;
                const auto w = static_cast<ImWchar>(atlas_char(glyph.c));
                f.font->RenderChar(&dl, f.size, ImVec2(shape.pos.x + glyph.x, shape.pos.y + row.rect.top()),
                                   c.to_straight_abgr(), w);
              }
            }
          }
        },
        s.shape);
    dl.PopClipRect();
  }
}

}  // namespace halvoro::ui::kit
