#include "src/ui/kit/ui.h"

#include <imgui.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "lib/shell/shell.h"
#include "src/base/job.h"
#include "src/base/log.h"
#include "src/ui/kit/atlas_cache.h"
#include "src/base/siphash.h"

namespace halvoro::ui::kit {

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  // Child ids: a cheap, well-spread combination (ids only need to be stable, not secret).
  a ^= b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2);
  return a * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

// [SECTION] Context

Context::Context() { layers_.push_back({"", {}}); }

bool Context::prepare_fonts() {
  if (ImGui::GetCurrentContext() == nullptr || !fonts_.needs_rebuild()) return false;
  fonts_.rebuild(*ImGui::GetIO().Fonts);
  if (fonts_rebuilt_) fonts_rebuilt_();
  return true;
}

namespace {
// A bake's atlas and scratch are megabytes, allocated in the arena of the bake's thread, which
// keeps what is freed in it (also what the frames' thread frees of it, at the put-in) rather than
// giving it back to the kernel: after a run of font changes the board would stay tens of megabytes
// above its size. A trim hands the free pages of every arena back (milliseconds, off the frames).
void give_back_free_memory() {
  (void)start_job([] {
    ::malloc_trim(0);
    return true;
  });
}

void write_cache_beside(std::optional<std::pair<std::filesystem::path, std::string>> file, const JobStarter& starter) {
  if (!file) return;
  (void)start_job([file = std::move(*file)] { return write_atlas_cache(file.first, file.second); }, starter);
}
}  // namespace

void Context::schedule_fonts(shell::Context& shell) {
  // The atlas before and the pixels of the one put in are freed by now.
  if (std::exchange(free_memory_due_, false)) give_back_free_memory();
  // An atlas on its way to the GPU: the next bake waits until it is in.
  if (font_job_ && font_job_->handed_over) return;
  if (font_job_) {
    auto got = font_job_->baked.try_recv();
    if (std::holds_alternative<Empty>(got)) return;
    auto* baked = std::get_if<std::optional<BakedAtlas>>(&got);
    if (baked != nullptr && *baked && !fonts_.current(**baked)) {
      // Ordered before the font set or the density changed: dropped, and the shell not asked to
      // upload an atlas that did not change (it would bake one itself, on this thread).
    } else if (baked != nullptr && *baked) {
      // The shell takes the pixels to the GPU a band a frame; the atlas goes in once they are all
      // there, so no frame pays for the whole upload, and the frames until then draw as before.
      auto shared = std::make_shared<BakedAtlas>(std::move(**baked));
      const ImFontAtlas& atlas = *shared->atlas;
      font_job_->handed_over = true;
      shell.request_font_handover({atlas.TexPixelsAlpha8, atlas.TexWidth, atlas.TexHeight},
                                  [this, shared](ImFontAtlas*& slot) {
        font_job_.reset();
        std::size_t rungs = 0;
        for (const auto& [family, set] : shared->rungs) rungs += set.size();
        const bool rasterised = shared->rasterised;
        if (!fonts_.install(std::move(*shared), slot)) return false;
        // Once the shell has freed its pixels, on the GPU now, the free pages go back.
        free_memory_due_ = true;
        log::debug(log::target::UI, "font atlas put in",
                   {{"rungs", std::to_string(rungs)}, {"rasterised", rasterised ? "true" : "false"}});
        if (fonts_rebuilt_) fonts_rebuilt_();
        return true;
      });
      return;
    } else {
      log::warn(log::target::UI, "failed baking the font atlas; the board goes on with the fonts it has");
      fonts_.bake_failed(font_job_->order);
    }
    font_job_.reset();
    return;  // the next frame sees the book as the new atlas left it
  }
  if (!fonts_.needs_rebuild()) return;
  if (shell.frame_stats().rendered == 0) {
    shell.request_font_rebuild([this](ImFontAtlas& atlas) {
      // Asked twice before one ran: once baked, the atlas still holds its pixels for the upload.
      if (!fonts_.needs_rebuild() && (atlas.TexPixelsAlpha8 != nullptr || atlas.TexPixelsRGBA32 != nullptr)) return;
      fonts_.rebuild(atlas, false);
      write_cache_beside(fonts_.take_unwritten_cache(), job_starter_);
      if (fonts_rebuilt_) fonts_rebuilt_();
    });
    return;
  }
  AtlasOrder order = fonts_.order_bake();
  log::debug(log::target::UI, "font atlas bake started");
  auto baked = start_job([order, starter = job_starter_]() -> std::optional<BakedAtlas> {
    // A little below the frames' thread: on a machine of two busy cores the frames come first, the
    // atlas a little later, yet not starved by every other program at the normal priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    auto baked = FontBook::bake_atlas(order);
    // The atlas goes to the frames without waiting for the disk.
    if (baked && baked->cache_file)
      write_cache_beside({{order.cache, std::move(*std::exchange(baked->cache_file, std::nullopt))}}, starter);
    // The bake's scratch (the rasterised glyphs, the builder's rectangles) is freed by now.
    ::malloc_trim(0);
    return baked;
  }, job_starter_);
  font_job_ = FontJob{std::move(order), std::move(baked)};
}

namespace {
// Enough for every table of several boards' worth of days; past it the memory starts again.
constexpr std::size_t MAX_KEPT_MEASURES = 4096;
}  // namespace

std::optional<float> Context::kept_measure(std::uint64_t key) {
  if (measures_fonts_ != fonts_.generation()) {
    measures_.clear();
    measures_fonts_ = fonts_.generation();
  }
  if (!keep_measures_) return std::nullopt;
  auto it = measures_.find(key);
  if (it == measures_.end()) return std::nullopt;
  return it->second;
}

void Context::keep_measure(std::uint64_t key, float value) {
  if (!keep_measures_ || fonts_.generation() == 0 || measures_fonts_ != fonts_.generation()) return;
  if (measures_.size() >= MAX_KEPT_MEASURES) measures_.clear();
  measures_[key] = value;
}

void Context::begin_frame() {
  layers_.clear();
  layers_.push_back({"", {}});
  pointer_ = {};
  fonts_.forget_smallest_laid_out();
  fonts_.begin_layout_frame();
  if (ImGui::GetCurrentContext() == nullptr) return;
  const ImGuiIO& io = ImGui::GetIO();
  screen_ = Rect::from_min_size({0, 0}, {io.DisplaySize.x, io.DisplaySize.y});
  time_ = ImGui::GetTime();
  if (ImGui::IsMousePosValid(&io.MousePos)) pointer_.pos = {io.MousePos.x, io.MousePos.y};
  pointer_.down = io.MouseDown[0];
  pointer_.pressed = ImGui::IsMouseClicked(0);
  pointer_.wheel = io.MouseWheel;
  pointer_.delta = {io.MouseDelta.x, io.MouseDelta.y};
  pointer_.over_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
}

void Context::end_frame() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  for (const Layer& layer : layers_) emit(layer.shapes, fonts_, *list);
}

std::size_t Context::add_layer(std::string id) {
  layers_.push_back({std::move(id), {}});
  return layers_.size() - 1;
}

// [SECTION] Textures

std::optional<TextureRef> Texture::ref() const {
  if (!handle_) return std::nullopt;
  return TextureRef{handle_.id(), {static_cast<float>(handle_.width()), static_cast<float>(handle_.height())}};
}

std::shared_ptr<Texture> Context::register_texture(std::string name, shell::Image image) {
  auto texture = std::make_shared<Texture>(std::move(name));
  texture->set(std::move(image));
  textures_.push_back(texture);
  return texture;
}

bool Context::textures_pending() const {
  return std::any_of(textures_.begin(), textures_.end(),
                     [](const auto& t) { return t.use_count() == 1 || t->pending(); });
}

void Context::upload_textures(shell::Context& shell) {
  // Released here, not when the card lets go: the frame that drew it last may not be rendered yet.
  std::erase_if(textures_, [](const auto& t) { return t.use_count() == 1; });
  for (auto& t : textures_) {
    if (!t->pending_) continue;
    if (t->handle_) {
      t->handle_.set(*t->pending_, shell::TextureFilter::linear);
    } else {
      t->handle_ = shell.load_texture(t->name_, *t->pending_, shell::TextureFilter::linear);
    }
    t->pending_.reset();
  }
}

// [SECTION] Layout and Ui

Align Layout::text_halign() const {
  if (horizontal()) return main_justify ? main_align : Align::min;
  return cross_align;
}

Ui::Ui(Context& ctx, std::size_t layer, Rect max_rect, Rect clip, Layout layout, std::uint64_t id)
    : ctx_(&ctx), layer_(layer), max_rect_(max_rect), clip_(clip), layout_(layout), id_(id),
      spacing_(ctx.item_spacing()) {
  switch (layout_.main_dir) {
    case Direction::left_to_right:
    case Direction::top_down: cursor_ = max_rect.min; break;
    case Direction::right_to_left: cursor_ = {max_rect.max.x, max_rect.min.y}; break;
    case Direction::bottom_up: cursor_ = {max_rect.min.x, max_rect.max.y}; break;
  }
}

Rect Ui::available_rect() const {
  Rect r = max_rect_;
  switch (layout_.main_dir) {
    case Direction::top_down: r.min.y = cursor_.y; break;
    case Direction::bottom_up: r.max.y = cursor_.y; break;
    case Direction::left_to_right: r.min.x = cursor_.x; break;
    case Direction::right_to_left: r.max.x = cursor_.x; break;
  }
  r.max.x = std::max(r.max.x, r.min.x);
  r.max.y = std::max(r.max.y, r.min.y);
  return r;
}

Rect Ui::min_rect() const {
  if (used_.min.x > used_.max.x) {
    const Vec2 start = layout_.main_dir == Direction::right_to_left ? Vec2{max_rect_.max.x, max_rect_.min.y}
                       : layout_.main_dir == Direction::bottom_up  ? Vec2{max_rect_.min.x, max_rect_.max.y}
                                                                   : max_rect_.min;
    return {start, start};
  }
  return used_;
}

Painter Ui::painter() const { return Painter(&ctx_->layer(layer_).shapes, &ctx_->fonts(), clip_); }

Rect Ui::place(Vec2 size, bool exact) {
  const Rect avail = available_rect();
  // The space the layout gives the item: its own length along the main axis (or all that is left
  // when justified) and the whole cross length. An item larger than that space overflows it on the
  // sides its alignment says (both, when centred), so content centred in a cell is cut evenly.
  const bool justify_main = layout_.main_justify && !exact;
  const bool justify_cross = layout_.cross_justify && !exact;
  Rect frame, item;
  if (layout_.horizontal()) {
    const float len = layout_.main_justify ? avail.width() : size.x;
    const float x0 = layout_.main_dir == Direction::left_to_right ? avail.min.x : avail.max.x - len;
    frame = {{x0, avail.min.y}, {x0 + len, avail.max.y}};
    const float w = justify_main ? frame.width() : size.x;
    const float h = justify_cross ? frame.height() : size.y;
    const float x = layout_.main_justify ? align_in(layout_.main_align, frame.min.x, frame.max.x, w)
                    : layout_.main_dir == Direction::left_to_right ? frame.min.x
                                                                   : frame.max.x - w;
    item = Rect::from_min_size({x, align_in(layout_.cross_align, frame.min.y, frame.max.y, h)}, {w, h});
  } else {
    const float len = layout_.main_justify ? avail.height() : size.y;
    const float y0 = layout_.main_dir == Direction::top_down ? avail.min.y : avail.max.y - len;
    frame = {{avail.min.x, y0}, {avail.max.x, y0 + len}};
    const float w = justify_cross ? frame.width() : size.x;
    const float h = justify_main ? frame.height() : size.y;
    const float y = layout_.main_justify ? align_in(layout_.main_align, frame.min.y, frame.max.y, h)
                    : layout_.main_dir == Direction::top_down ? frame.min.y
                                                              : frame.max.y - h;
    item = Rect::from_min_size({align_in(layout_.cross_align, frame.min.x, frame.max.x, w), y}, {w, h});
  }
  advance(layout_.main_justify && exact ? frame.union_with(item) : item);
  return item;
}

void Ui::advance(const Rect& r) {
  used_ = used_.union_with(r);
  switch (layout_.main_dir) {
    case Direction::top_down: cursor_.y = std::max(cursor_.y, r.max.y + spacing_.y); break;
    case Direction::bottom_up: cursor_.y = std::min(cursor_.y, r.min.y - spacing_.y); break;
    case Direction::left_to_right: cursor_.x = std::max(cursor_.x, r.max.x + spacing_.x); break;
    case Direction::right_to_left: cursor_.x = std::min(cursor_.x, r.min.x - spacing_.x); break;
  }
  max_rect_ = max_rect_.union_with(used_);
}

Rect Ui::allocate_space(Vec2 size) { return place(size, false); }
Rect Ui::allocate_exact_size(Vec2 size) { return place(size, true); }
void Ui::allocate_rect(Rect r) { advance(r); }

void Ui::add_space(float amount) {
  switch (layout_.main_dir) {
    case Direction::top_down: cursor_.y += amount; break;
    case Direction::bottom_up: cursor_.y -= amount; break;
    case Direction::left_to_right: cursor_.x += amount; break;
    case Direction::right_to_left: cursor_.x -= amount; break;
  }
}

void Ui::set_min_size(Vec2 size) {
  const Rect r = Rect::from_min_size(max_rect_.min, {std::max(size.x, 0.0f), std::max(size.y, 0.0f)});
  used_ = used_.union_with(r);
  max_rect_ = max_rect_.union_with(r);
}

Ui Ui::child(Rect rect, std::optional<Layout> layout, std::optional<Rect> clip) {
  Ui c(*ctx_, layer_, rect, clip ? clip_.intersect(*clip) : clip_, layout.value_or(layout_), mix(id_, ++children_));
  c.spacing_ = spacing_;
  return c;
}

Rect Ui::label(std::string text, FontId font, Color32 color) {
  return label(LayoutJob::simple(std::move(text), std::move(font), color, NAN));
}

Rect Ui::label(const text::VisualText& text, FontId font, Color32 color) {
  return label(LayoutJob::simple(text, std::move(font), color, NAN));
}

Rect Ui::label(LayoutJob job) {
  if (std::isnan(job.wrap_width)) job.wrap_width = layout_.wraps_text() ? available_width() : INF;
  job.halign = layout_.text_halign();
  return label(layout_text(std::move(job)));
}

Rect Ui::label(std::shared_ptr<const Galley> galley) {
  const Vec2 size = galley->size();
  const Rect r = allocate_space(size);
  // Within its rectangle (wider when justified, narrower when the text overflows the area).
  const float x = align_in(layout_.horizontal() ? layout_.main_align : galley->job.halign, r.min.x, r.max.x, size.x);
  const float y = align_in(layout_.horizontal() ? layout_.cross_align : layout_.main_align, r.min.y, r.max.y, size.y);
  painter().galley({x, y}, std::move(galley));
  return r;
}

Rect Ui::truncated_label(std::string text, FontId font, Color32 color) {
  return label(LayoutJob::truncated(std::move(text), std::move(font), color, available_width()));
}

Rect Ui::truncated_label(const text::VisualText& text, FontId font, Color32 color) {
  return label(LayoutJob::truncated(text, std::move(font), color, available_width()));
}

Rect Ui::label_in_box(Vec2 size, std::string text, FontId font, Color32 color) {
  return label_in_box(size, LayoutJob::truncated(std::move(text), std::move(font), color, size.x));
}

Rect Ui::label_in_box(Vec2 size, const text::VisualText& text, FontId font, Color32 color) {
  return label_in_box(size, LayoutJob::truncated(text, std::move(font), color, size.x));
}

Rect Ui::label_in_box(Vec2 size, LayoutJob job) {
  const Rect box = allocate_exact_size(size);
  auto g = layout_text(std::move(job));
  painter().galley(CENTER_CENTER.anchor_rect(box.center(), g->size()).min, g);
  return box;
}

bool Ui::button(std::string text, FontId font, Color32 text_color) {
  const float size = font.size;
  return button(LayoutJob::truncated(std::move(text), std::move(font), text_color, INF), size);
}

bool Ui::button(const text::VisualText& text, FontId font, Color32 text_color) {
  const float size = font.size;
  return button(LayoutJob::truncated(text, std::move(font), text_color, INF), size);
}

bool Ui::button(LayoutJob job, float font_size) {
  const float pad_x = std::round(font_size * 0.6f), pad_y = std::round(font_size * 0.3f);
  const Color32 text_color = job.sections.empty() ? WHITE : job.sections.front().format.color;
  auto galley = layout_text(std::move(job));
  const Vec2 size = galley->size();
  const Rect box = allocate_exact_size({size.x + 2 * pad_x, size.y + 2 * pad_y});
  const Context::Pointer& p = ctx_->pointer();
  const bool hovered = !p.over_window && box.contains(p.pos) && clip_.contains(p.pos);
  const Style& style = ctx_->style();
  painter().rect(box, 4, hovered ? style.hovered_fill : style.inactive_fill, Stroke{1, text_color.at_percent(40)});
  painter().galley(CENTER_CENTER.anchor_rect(box.center(), size).min, std::move(galley));
  return hovered && p.pressed;
}

// [SECTION] Frames and panels

Rect Frame::content_rect(Rect box) const {
  const float w = stroke.width;
  return {{box.min.x + outer.left + w + inner.left, box.min.y + outer.top + w + inner.top},
          {box.max.x - outer.right - w - inner.right, box.max.y - outer.bottom - w - inner.bottom}};
}

Rect Frame::paint_rect(Rect content) const {
  const float w = stroke.width;
  return {{content.min.x - inner.left - w, content.min.y - inner.top - w},
          {content.max.x + inner.right + w, content.max.y + inner.bottom + w}};
}

Rect Frame::show(Ui& ui, const AddContents& body) const {
  Painter painter = ui.painter();
  const std::size_t slot = painter.add_placeholder();
  const Rect avail = ui.available_rect();
  Rect content_max = content_rect(avail);
  content_max.max.x = std::max(content_max.max.x, content_max.min.x);
  content_max.max.y = std::max(content_max.max.y, content_max.min.y);
  Ui content = ui.child(content_max);
  body(content);
  const Rect painted = paint_rect(content.min_rect());
  const Rect box = expand(painted, outer);
  painter.set(slot, RectShape{painted, rounding, fill, stroke});
  ui.allocate_rect(box);
  return box;
}

void central_panel(Context& ctx, const Frame& frame, const AddContents& body) {
  const Rect panel = ctx.content_rect();
  Ui ui(ctx, 0, panel, panel, Layout::top_down(), 0x70616e656cull);
  const Rect painted = frame.paint_rect(frame.content_rect(panel));
  ui.painter().rect(painted, frame.rounding, frame.fill, frame.stroke);
  Ui content = ui.child(frame.content_rect(panel));
  body(content);
}

Rect floating_area(Context& ctx, std::string_view id, Align2 anchor, Vec2 offset, const AddContents& body) {
  const std::size_t layer = ctx.add_layer(std::string(id));
  const Rect screen = ctx.screen_rect();
  // Laid out at the screen's corner first; moved into place once its size is known.
  Ui ui(ctx, layer, screen, Rect::everything(), Layout::top_down(), halvoro::hash_text(id));
  body(ui);
  const Rect used = ui.min_rect();
  const Rect placed = anchor.anchor_rect(anchor.point_of(screen) + offset, used.size());
  ShapeList& shapes = ctx.layer(layer).shapes;
  translate_shapes(shapes, 0, placed.min - used.min);
  for (auto& s : shapes) s.clip = s.clip.intersect(screen);
  return placed;
}

// [SECTION] Strips

std::vector<float> strip_lengths(float whole, float gap, std::span<const Size> sizes) {
  std::vector<float> out(sizes.size(), 0.0f);
  if (sizes.empty()) return out;
  float taken = gap * static_cast<float>(sizes.size() - 1);
  std::size_t remainders = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Size& s = sizes[i];
    switch (s.kind) {
      case Size::Kind::exact: out[i] = s.value; break;
      case Size::Kind::relative: out[i] = std::clamp(s.value * whole, s.min, std::max(s.min, s.max)); break;
      case Size::Kind::remainder: ++remainders; continue;
    }
    taken += out[i];
  }
  if (remainders > 0) {
    const float each = (whole - taken) / static_cast<float>(remainders);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i].kind == Size::Kind::remainder) out[i] = std::clamp(each, sizes[i].min, std::max(sizes[i].min, sizes[i].max));
    }
  }
  return out;
}

std::vector<Rect> strip_cells(Rect area, Axis axis, float gap, std::span<const Size> sizes) {
  const bool h = axis == Axis::horizontal;
  const std::vector<float> lengths = strip_lengths(h ? area.width() : area.height(), gap, sizes);
  std::vector<Rect> out;
  float at = h ? area.min.x : area.min.y;
  for (float len : lengths) {
    out.push_back(h ? Rect{{at, area.min.y}, {at + len, area.max.y}} : Rect{{area.min.x, at}, {area.max.x, at + len}});
    at += len + gap;
  }
  return out;
}

std::vector<Ui> strip(Ui& ui, Axis axis, std::span<const Size> sizes) {
  const Rect area = ui.available_rect();
  const float gap = axis == Axis::horizontal ? ui.item_spacing().x : ui.item_spacing().y;
  const std::vector<Rect> cells = strip_cells(area, axis, gap, sizes);
  std::vector<Ui> out;
  Rect used = Rect::from_min_size(area.min, {0, 0});
  for (const Rect& cell : cells) {
    out.push_back(ui.child(cell, std::nullopt, cell));
    used = used.union_with(cell);
  }
  // The strip takes its whole area across, and its cells along.
  if (axis == Axis::horizontal) {
    used.min.y = area.min.y;
    used.max.y = area.max.y;
  } else {
    used.min.x = area.min.x;
    used.max.x = area.max.x;
  }
  ui.allocate_rect(used);
  return out;
}

std::vector<Ui> strip(Ui& ui, Axis axis, std::initializer_list<Size> sizes) {
  return strip(ui, axis, std::span<const Size>(sizes.begin(), sizes.size()));
}

// [SECTION] Scroll areas

ScrollOutput vertical_scroll_area(Ui& ui, std::string_view key, float offset, const AddContents& content,
                                  Vec2 min_size) {
  Context& ctx = ui.ctx();
  ScrollMemory& memory = ctx.scroll_memory(key);
  const Rect avail = ui.available_rect();
  const Rect inner = Rect::from_min_size(avail.min, {std::max(avail.width(), min_size.x), std::max(avail.height(), min_size.y)});
  ui.allocate_rect(inner);

  // Input moves the offset that was set, as long as no window lies over the pointer.
  const Context::Pointer& p = ctx.pointer();
  const bool hovered = !p.over_window && inner.intersect(ui.clip_rect()).contains(p.pos);
  if (p.pressed) memory.dragging = hovered;
  if (!p.down) memory.dragging = false;
  if (hovered) offset -= p.wheel * 50.0f;
  if (memory.dragging) offset -= p.delta.y;
  if (!std::isfinite(offset)) offset = 0;
  offset = std::max(offset, 0.0f);
  if (memory.max_offset >= 0) offset = std::min(offset, memory.max_offset);

  Ui body = ui.child(Rect{{inner.min.x, inner.min.y - offset}, {inner.max.x, INF}}, std::nullopt, inner);
  content(body);
  const Rect used = body.min_rect();
  ScrollOutput out;
  out.content_size = {used.width(), used.max.y - (inner.min.y - offset)};
  out.max_offset = std::max(out.content_size.y - inner.height(), 0.0f);
  out.offset = std::clamp(offset, 0.0f, out.max_offset);
  out.inner_rect = inner;
  memory.max_offset = out.max_offset;
  return out;
}

}  // namespace halvoro::ui::kit
