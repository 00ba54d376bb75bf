#pragma once
// The toolkit model the board is written against: a context that lives across frames, areas of the
// screen (`Ui`) that place items one after another, frames, strips of cells, labels, vertical scroll
// areas and floating areas. Everything drawn goes through a `Painter` into the context's recorded
// shape layers, which `Context::end_frame` hands to Dear ImGui's background draw list (so every
// ImGui window, such as the settings windows, lies above the board).
//
// A frame:   ctx.prepare_fonts();            // between frames, before ImGui::NewFrame
//            ImGui::NewFrame(); ctx.begin_frame();
//            kit::central_panel(ctx, frame, [&](kit::Ui& ui) { ... });
//            ctx.end_frame(); ImGui::Render();
// Under lib/shell, which calls NewFrame and Render itself: begin_frame and end_frame inside the
// update, then `schedule_fonts(shell_ctx)`, which bakes what install_fonts, a new text size or a
// change of pixels per point asks for (at once before the first frame is shown, beside the frames
// after it).

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/texture.h"
#include "src/base/channel.h"
#include "src/base/job.h"
#include "src/ui/kit/color.h"
#include "src/ui/kit/fonts.h"
#include "src/ui/kit/galley.h"
#include "src/ui/kit/geometry.h"
#include "src/ui/kit/painter.h"

namespace shell {
class Context;
}

namespace halvoro::ui::kit {

class Ui;
using AddContents = std::function<void(Ui&)>;

struct Layer {
  std::string id;  // "" for the central panel, else the floating area's id
  ShapeList shapes;
};

struct ScrollMemory {
  float max_offset = -1;  // of the previous frame; -1 before the first
  bool dragging = false;
};

// The toolkit's style: the board's theme sets it (and mirrors it into Dear ImGui's style, which the
// settings windows use).
struct Style {
  bool dark_mode = true;
  Vec2 item_spacing{8, 3};
  Color32 panel_fill = Color32::rgb(27, 27, 27);
  Color32 window_fill = Color32::rgb(27, 27, 27);
  Color32 noninteractive_fill = Color32::rgb(27, 27, 27);
  Color32 inactive_fill = Color32::rgb(60, 60, 60);
  Color32 hovered_fill = Color32::rgb(70, 70, 70);
  Color32 active_fill = Color32::rgb(55, 55, 55);
  friend bool operator==(const Style&, const Style&) = default;
};

// A named RGBA texture that a card registers through the context and owns by holding the pointer.
// New pixels given during a frame are uploaded by the shell between frames; the card draws what
// was uploaded so far (nothing before the first upload). The texture is released between frames
// once the card lets go of it.
class Texture {
 public:
  explicit Texture(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // Replaces the image for the next frame (the last one given before an upload wins).
  void set(shell::Image image) { pending_ = std::move(image); }
  bool pending() const { return pending_.has_value(); }
  // As uploaded: its id and size; none before the first upload.
  std::optional<TextureRef> ref() const;

 private:
  friend class Context;
  std::string name_;
  std::optional<shell::Image> pending_;
  shell::TextureHandle handle_;
};

class Context {
 public:
  Context();

  // Registers a texture named `name` with its first image (linear filtering, clamped edges, no
  // mipmaps). Names are the caller's; a second texture under one name is a separate texture.
  std::shared_ptr<Texture> register_texture(std::string name, shell::Image image);
  // Between frames: uploads the new images and releases the textures no card holds any more.
  bool textures_pending() const;
  void upload_textures(shell::Context& shell);

  const Style& style() const { return style_; }
  void set_style(const Style& style) { style_ = style; }

  FontBook& fonts() { return fonts_; }
  const FontBook& fonts() const { return fonts_; }

  // Between frames: bakes the font atlas when the font set changed or a frame asked for a new size,
  // then calls the hook (the renderer must upload the atlas texture again). Returns true when it
  // rebuilt. Needs a Dear ImGui context.
  bool prepare_fonts();
  // The same for a shell that runs atlas rebuilds itself between frames (and uploads the texture):
  // when `fonts_need_rebuild()`, hand it `rebuild_fonts`.
  bool fonts_need_rebuild() const { return fonts_.needs_rebuild(); }
  void rebuild_fonts(ImFontAtlas& atlas) { fonts_.rebuild(atlas); }
  void set_fonts_rebuilt_hook(std::function<void()> hook) { fonts_rebuilt_ = std::move(hook); }
  // Once per frame under lib/shell, at its end. Until a frame has been shown the fonts are baked
  // between frames, so the first frame shown has all its text; after that a bake runs beside the
  // frames, which go on drawing with the atlas they have (a size not baked yet from the nearest one
  // baked), and its atlas is handed to the shell, which takes its pixels to the GPU a band between
  // two frames and puts it in once all are there. One bake at a time (the next waits for the
  // put-in); the cache file is written beside the frames too. A bake that fails keeps the atlas
  // there is, logged once.
  void schedule_fonts(shell::Context& shell);
  bool fonts_baking() const { return font_job_.has_value(); }
  // Where the bakes and the cache file's writing run; empty: threads of their own. Tests run them
  // in place.
  void set_job_starter(JobStarter starter) { job_starter_ = std::move(starter); }

  // Starts a frame: reads the display size, the clock and the input from the current Dear ImGui
  // context (when there is one) and clears the recorded layers.
  void begin_frame();
  // Draws the recorded layers into the background draw list of the current Dear ImGui frame.
  void end_frame();

  // The whole screen, and the part of it the board may draw into (the screen less its safe-area
  // insets; the whole screen unless set).
  Rect screen_rect() const { return screen_; }
  Rect content_rect() const { return content_override_ ? content_override_->intersect(screen_) : screen_; }
  void set_content_rect(std::optional<Rect> r) { content_override_ = r; }
  // Screen size used without a Dear ImGui context (tests).
  void set_screen_size(Vec2 size) { screen_ = Rect::from_min_size({0, 0}, size); }

  // Seconds since start, from the input clock.
  double time() const { return time_; }
  Vec2 item_spacing() const { return style_.item_spacing; }

  // The shapes recorded in this frame: layer 0 is the central panel, then each floating area.
  const std::deque<Layer>& layers() const { return layers_; }

  // Kit-internal.
  std::size_t add_layer(std::string id);
  Layer& layer(std::size_t i) { return layers_[i]; }
  ScrollMemory& scroll_memory(std::string_view key) { return scroll_[std::string(key)]; }

  // Measurements kept across frames, keyed by a hash of everything they depend on. Emptied when
  // the fonts are baked again, and nothing is kept while text has no real fonts yet.
  std::optional<float> kept_measure(std::uint64_t key);
  void keep_measure(std::uint64_t key, float value);
  // Off: nothing is kept, every measurement is made afresh (for comparison).
  void set_keep_measures(bool keep) { keep_measures_ = keep; }
  struct Pointer {
    Vec2 pos{-INF, -INF};
    bool down = false, pressed = false, over_window = false;
    float wheel = 0;
    Vec2 delta;
  };
  const Pointer& pointer() const { return pointer_; }
  // Tests without Dear ImGui: this frame's pointer, set after begin_frame.
  void set_pointer(const Pointer& pointer) { pointer_ = pointer; }

 private:
  FontBook fonts_;
  std::function<void()> fonts_rebuilt_;
  struct FontJob {
    AtlasOrder order;
    OneShotReceiver<std::optional<BakedAtlas>> baked;
    bool handed_over = false;  // baked, and given to the shell to put in
  };
  std::optional<FontJob> font_job_;
  JobStarter job_starter_;
  bool free_memory_due_ = false;  // an atlas went in: the allocator's free pages are to go back
  Rect screen_{{0, 0}, {1280, 720}};
  std::optional<Rect> content_override_;
  double time_ = 0;
  Style style_;
  std::deque<Layer> layers_;
  std::map<std::string, ScrollMemory, std::less<>> scroll_;
  std::unordered_map<std::uint64_t, float> measures_;
  std::uint64_t measures_fonts_ = 0;  // the font generation they were made with
  bool keep_measures_ = true;
  Pointer pointer_;
  std::vector<std::shared_ptr<Texture>> textures_;
};

enum class Direction : std::uint8_t { left_to_right, right_to_left, top_down, bottom_up };

struct Layout {
  Direction main_dir = Direction::top_down;
  bool main_wrap = false;
  bool main_justify = false;  // items take the whole remaining length of the main axis
  Align cross_align = Align::min;
  bool cross_justify = false;  // items take the whole cross length
  Align main_align = Align::min;

  static Layout top_down(Align cross = Align::min) { return {Direction::top_down, false, false, cross}; }
  static Layout left_to_right(Align cross = Align::center) { return {Direction::left_to_right, false, false, cross}; }
  static Layout right_to_left(Align cross = Align::center) { return {Direction::right_to_left, false, false, cross}; }
  // Every item takes the whole remaining area and its content is centred in it both ways.
  static Layout centered_and_justified(Direction main) {
    return {main, false, true, Align::center, true, Align::center};
  }
  Layout with_cross_justify(bool on) const {
    Layout l = *this;
    l.cross_justify = on;
    return l;
  }
  Layout with_main_wrap(bool on) const {
    Layout l = *this;
    l.main_wrap = on;
    return l;
  }
  bool horizontal() const { return main_dir == Direction::left_to_right || main_dir == Direction::right_to_left; }
  // Labels wrap in vertical layouts and in wrapping horizontal ones.
  bool wraps_text() const { return !horizontal() || main_wrap; }
  // The horizontal alignment of a label's rows in this layout.
  Align text_halign() const;
};

class Ui {
 public:
  Ui(Context& ctx, std::size_t layer, Rect max_rect, Rect clip, Layout layout, std::uint64_t id);

  Context& ctx() const { return *ctx_; }
  std::uint64_t id() const { return id_; }
  const Layout& layout() const { return layout_; }

  // The area this Ui offers, and what is left of it past the items placed so far.
  Rect max_rect() const { return max_rect_; }
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  float available_width() const { return available_rect().width(); }
  float available_height() const { return available_rect().height(); }
  // The union of everything placed so far (a point at the start when nothing is).
  Rect min_rect() const;

  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect r) { clip_ = r; }
  Painter painter() const;

  Vec2 item_spacing() const { return spacing_; }
  void set_item_spacing(Vec2 s) { spacing_ = s; }

  // Places an item of `size` by the layout (justified layouts widen it) and returns its rectangle.
  Rect allocate_space(Vec2 size);
  // Places an item of exactly `size`, aligned within the space the layout gives it.
  Rect allocate_exact_size(Vec2 size);
  // Marks `r` as used and moves the cursor past it.
  void allocate_rect(Rect r);
  void add_space(float amount);
  // Makes what this Ui takes at least `size` from its top-left corner.
  void set_min_size(Vec2 size);
  void set_min_width(float w) { set_min_size({w, 0}); }

  // A child area over `rect`, in this Ui's layout unless given; it clips to `clip` when given,
  // else to this Ui's clip rectangle. Its use does not move this Ui's cursor.
  Ui child(Rect rect, std::optional<Layout> layout = std::nullopt, std::optional<Rect> clip = std::nullopt);

  // Labels. A label wraps at the available width when the layout wraps text; its rows are aligned
  // as the layout says. They return the rectangle the label takes. Every text taken as a plain
  // string is in logical order and is put into visual order here; a `text::VisualText` is drawn as
  // it stands (see `TextOrder`).
  Rect label(std::string text, FontId font, Color32 color);
  Rect label(const text::VisualText& text, FontId font, Color32 color);
  // The job's rows are aligned as the layout says; a NaN wrap width is replaced by the layout's.
  Rect label(LayoutJob job);
  Rect label(std::shared_ptr<const Galley> galley);
  // One row cut at the available width with "…" (a logical text at its logical end).
  Rect truncated_label(std::string text, FontId font, Color32 color);
  Rect truncated_label(const text::VisualText& text, FontId font, Color32 color);
  // A box of `size` holding one row centred both ways, cut at the box's width with "…".
  Rect label_in_box(Vec2 size, std::string text, FontId font, Color32 color);
  Rect label_in_box(Vec2 size, const text::VisualText& text, FontId font, Color32 color);

  // A button with a one-line caption; true in the frame it is clicked (a press of the primary
  // button over it, inside the clip rectangle, with no window above the board).
  bool button(std::string text, FontId font, Color32 text_color);
  bool button(const text::VisualText& text, FontId font, Color32 text_color);

  std::shared_ptr<const Galley> layout_text(LayoutJob job) const { return kit::layout(ctx_->fonts(), std::move(job)); }

 private:
  Rect place(Vec2 size, bool exact);
  Rect label_in_box(Vec2 size, LayoutJob job);
  bool button(LayoutJob job, float font_size);
  void advance(const Rect& r);

  Context* ctx_;
  std::size_t layer_;
  Rect max_rect_;
  Rect clip_;
  Layout layout_;
  std::uint64_t id_;
  Vec2 spacing_;
  Vec2 cursor_;
  Rect used_ = Rect::nothing();
  std::uint32_t children_ = 0;
};

// A frame: its outer box is the content plus, on each side, the inner margin, the stroke width and
// the outer margin; fill and stroke cover the box inside the outer margin, with the corner radius.
struct Frame {
  Margin inner;
  Margin outer;
  Color32 fill = TRANSPARENT;
  Stroke stroke;
  float rounding = 0;

  // The content area for an outer box.
  Rect content_rect(Rect outer_box) const;
  // The painted box for a content area.
  Rect paint_rect(Rect content) const;
  // Runs `body` in the available area less the margins and frames what it took. Returns the outer box.
  Rect show(Ui& ui, const AddContents& body) const;
};

// The one full-screen panel of the board (layer 0): `frame` fills the whole content rectangle.
void central_panel(Context& ctx, const Frame& frame, const AddContents& body);

// A floating area lying above the central panel, placed so that its `anchor` point lies at the
// screen's `anchor` point moved by `offset`. Returns the area's rectangle.
Rect floating_area(Context& ctx, std::string_view id, Align2 anchor, Vec2 offset, const AddContents& body);

// Strips: cells along one axis, sized exact, relative (a fraction of the strip's whole length,
// before gaps) or remainder (what the others and the gaps leave, shared), each limited to its range,
// filled in order and separated by the item spacing.
struct Size {
  enum class Kind : std::uint8_t { exact, relative, remainder };
  Kind kind = Kind::remainder;
  float value = 0;
  float min = 0, max = INF;
  static Size exact(float points) { return {Kind::exact, points, points, points}; }
  static Size relative(float fraction) { return {Kind::relative, fraction, 0, INF}; }
  static Size remainder() { return {Kind::remainder, 0, 0, INF}; }
  Size at_least(float v) const {
    Size s = *this;
    s.min = v;
    return s;
  }
  Size at_most(float v) const {
    Size s = *this;
    s.max = v;
    return s;
  }
};
enum class Axis : std::uint8_t { horizontal, vertical };

std::vector<float> strip_lengths(float whole, float gap, std::span<const Size> sizes);
std::vector<Rect> strip_cells(Rect area, Axis axis, float gap, std::span<const Size> sizes);
// Divides the available area of `ui` into cells (the gap is `ui`'s item spacing along the axis) and
// returns one child Ui per cell, in the layout of `ui`, each clipping to its cell.
std::vector<Ui> strip(Ui& ui, Axis axis, std::span<const Size> sizes);
std::vector<Ui> strip(Ui& ui, Axis axis, std::initializer_list<Size> sizes);

// A vertical scroll area filling the available area of `ui` (at least `min_size`), with no scroll
// bar. Its offset is set to `offset` before the content is drawn; the wheel and a drag may move it.
struct ScrollOutput {
  float offset = 0;      // after the frame, within 0..max_offset
  float max_offset = 0;  // content height less visible height, at least 0
  Vec2 content_size;
  Rect inner_rect;       // the visible area
};
ScrollOutput vertical_scroll_area(Ui& ui, std::string_view key, float offset, const AddContents& content,
                                  Vec2 min_size = {64, 64});

}  // namespace halvoro::ui::kit
