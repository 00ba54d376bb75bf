#pragma once
// The painter: shapes recorded in drawing order, each with the clip rectangle of the moment. The
// recorded list is what tests inspect; `emit` turns it into Dear ImGui draw commands at the end of
// the frame (colours become straight alpha there and nowhere else).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/ui/kit/color.h"
#include "src/ui/kit/galley.h"
#include "src/ui/kit/geometry.h"

struct ImDrawList;

namespace halvoro::ui::kit {

struct Stroke {
  float width = 0;
  Color32 color = TRANSPARENT;
  bool visible() const { return width > 0 && color.a > 0; }
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A texture the renderer knows (an ImTextureID) and its size in pixels.
struct TextureRef {
  void* id = nullptr;
  Vec2 size;
};

struct RectShape {
  Rect rect;
  float rounding = 0;
  Color32 fill = TRANSPARENT;
  Stroke stroke;  // drawn inside `rect`
};
struct CircleShape {
  Vec2 center;
  float radius = 0;
  Color32 fill = TRANSPARENT;
  Stroke stroke;
};
struct LineShape {
  Vec2 a, b;
  Stroke stroke;
};
struct PolygonShape {  // convex, points in order
  std::vector<Vec2> points;
  Color32 fill = TRANSPARENT;
  Stroke stroke;
};
struct ImageShape {
  TextureRef texture;
  Rect rect;
  Rect uv{{0, 0}, {1, 1}};
  Color32 tint = WHITE;
};
struct TextShape {
  Vec2 pos;  // top-left of the galley
  std::shared_ptr<const Galley> galley;
  std::optional<Color32> color;  // replaces every run's colour when set
};

using Shape = std::variant<RectShape, CircleShape, LineShape, PolygonShape, ImageShape, TextShape>;

struct ClippedShape {
  Rect clip;
  Shape shape;
};

using ShapeList = std::vector<ClippedShape>;

class Painter {
 public:
  Painter(ShapeList* shapes, const FontBook* fonts, Rect clip) : shapes_(shapes), fonts_(fonts), clip_(clip) {}

  Rect clip_rect() const { return clip_; }
  Painter with_clip_rect(Rect clip) const { return Painter(shapes_, fonts_, clip_.intersect(clip)); }

  void rect_filled(Rect r, float rounding, Color32 fill);
  void rect_stroke(Rect r, float rounding, Stroke stroke);
  void rect(Rect r, float rounding, Color32 fill, Stroke stroke);
  void circle_filled(Vec2 center, float radius, Color32 fill);
  void circle(Vec2 center, float radius, Color32 fill, Stroke stroke);
  void line(Vec2 a, Vec2 b, Stroke stroke);
  void convex_polygon(std::vector<Vec2> points, Color32 fill, Stroke stroke);
  void image(TextureRef texture, Rect r, Rect uv, Color32 tint);
  void galley(Vec2 pos, std::shared_ptr<const Galley> galley);
  void galley(Vec2 pos, std::shared_ptr<const Galley> galley, Color32 color);
  // One unwrapped line placed by `anchor` at `pos`; returns the rectangle it takes.
  Rect text(Vec2 pos, Align2 anchor, std::string text, FontId font, Color32 color);

  // Reserves a place for a shape that is known only later (a frame's fill behind its content).
  std::size_t add_placeholder();
  void set(std::size_t index, Shape shape);
  std::size_t next_index() const { return shapes_->size(); }

  const FontBook& fonts() const { return *fonts_; }

 private:
  void add(Shape shape);
  ShapeList* shapes_;
  const FontBook* fonts_;
  Rect clip_;
};

// Shifts shapes [from, end) and their clip rectangles.
void translate_shapes(ShapeList& shapes, std::size_t from, Vec2 delta);
// Draws the shapes into `list` (which must belong to the current frame).
void emit(const ShapeList& shapes, const FontBook& fonts, ImDrawList& list);

}  // namespace halvoro::ui::kit
