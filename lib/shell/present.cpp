// What the shell puts on the window: the font atlas on the GPU, the frame drawn whole or only where
// it changed (damage.h) on the canvas that keeps it, the copies to the window, and screenshots.

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/shell/damage.h"
#include "lib/shell/shell_core.h"
#include "lib/shell/texture_internal.h"

namespace shell {

// ------------------------------------------------------------------------------------------------
// [SECTION] The driver's calls

bool CanvasGl::load() {
  gen = reinterpret_cast<GenFramebuffers>(SDL_GL_GetProcAddress("glGenFramebuffers"));
  del = reinterpret_cast<DeleteFramebuffers>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
  bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  texture = reinterpret_cast<FramebufferTexture2D>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
  status = reinterpret_cast<CheckFramebufferStatus>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
  blit = reinterpret_cast<BlitFramebuffer>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
  return gen && del && bind && texture && status && blit;
}

PresentMode WindowGlx::load() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return PresentMode::whole;
  auto get_display = reinterpret_cast<GetCurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
  auto get_drawable = reinterpret_cast<GetCurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  auto get_context = reinterpret_cast<GetCurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  auto query_context = reinterpret_cast<QueryContext>(SDL_GL_GetProcAddress("glXQueryContext"));
  auto extensions = reinterpret_cast<QueryExtensionsString>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  if (!get_display || !get_drawable || !get_context || !query_context || !extensions) return PresentMode::whole;
  display = get_display();
  drawable = get_drawable();
  void* context = get_context();
  int screen = 0;
  // No GLX context current (SDL on EGL): the window is presented whole.
  if (!display || !drawable || !context || query_context(display, context, GLX_SCREEN, &screen) != 0)
    return PresentMode::whole;
  const char* list = extensions(display, screen);
  const auto has = [&](std::string_view name) {
    for (std::string_view rest = list ? list : ""; !rest.empty();) {
      const auto end = std::min(rest.find(' '), rest.size());
      if (rest.substr(0, end) == name) return true;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
  };
  // Where the driver tells the age of the back buffer, swapping keeps vsync and is exact.
  query_drawable = reinterpret_cast<QueryDrawable>(SDL_GL_GetProcAddress("glXQueryDrawable"));
  if (has("GLX_EXT_buffer_age") && query_drawable) return PresentMode::buffer_age;
  copy_sub_buffer = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (has("GLX_MESA_copy_sub_buffer") && copy_sub_buffer) return PresentMode::copy_sub_buffer;
  return PresentMode::whole;
}

unsigned WindowGlx::back_buffer_age() const {
  unsigned age = 0;
  query_drawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
  return age;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Fonts, damage and presenting

void ShellCore::rebuild_fonts() {
  if (font_rebuilds_.empty()) {
    if (font_texture_.name == 0) upload_fonts();
    step_font_handover();
    return;
  }
  auto rebuilds = std::move(font_rebuilds_);
  font_rebuilds_.clear();
  ImGuiIO& io = ImGui::GetIO();
  for (auto& rebuild : rebuilds) rebuild(*io.Fonts);
  upload_fonts();
}

bool ShellCore::fonts_swizzle() const {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 3 || (major == 3 && minor >= 3);
}

// Under a software driver a texture's memory is the process's own, and memory touched for the first
// time costs a page fault a page: a texture made anew for each atlas would cost a frame or more in
// those alone. So the atlas textures are made no smaller than this, an atlas drawn from the top
// left of one (its coordinates scaled to the texture), and the texture an atlas replaces is kept
// for the next one, which goes into it a band between two frames while the frames draw from the
// other.
constexpr int FONT_TEXTURE_LEAST_SIDE = 2048;
constexpr std::size_t FONT_HANDOVER_BYTES_PER_FRAME = 2u << 20;

// The atlas's texture coordinates, made for its own size, scaled to the texture it is drawn from.
// Scaling again to the same texture changes nothing.
static void fit_atlas_to_texture(ImFontAtlas& atlas, int texture_width, int texture_height) {
  if (atlas.TexUvScale.x <= 0 || atlas.TexUvScale.y <= 0) return;
  const float sx = 1.0f / static_cast<float>(texture_width) / atlas.TexUvScale.x;
  const float sy = 1.0f / static_cast<float>(texture_height) / atlas.TexUvScale.y;
  if (sx == 1.0f && sy == 1.0f) return;
  for (ImFont* font : atlas.Fonts) {
    for (ImFontGlyph& g : font->Glyphs) {
      g.U0 *= sx;
      g.U1 *= sx;
      g.V0 *= sy;
      g.V1 *= sy;
    }
  }
  atlas.TexUvScale = ImVec2(atlas.TexUvScale.x * sx, atlas.TexUvScale.y * sy);
  atlas.TexUvWhitePixel = ImVec2(atlas.TexUvWhitePixel.x * sx, atlas.TexUvWhitePixel.y * sy);
  for (ImVec4& line : atlas.TexUvLines) line = ImVec4(line.x * sx, line.y * sy, line.z * sx, line.w * sy);
}

// Uploads the atlas: one byte per texel, read as white with that alpha (what the renderer's RGBA
// copy holds, so text looks the same) where the driver can swizzle, RGBA otherwise. The CPU copy
// is freed once the GPU has it.
void ShellCore::upload_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  const bool swizzle = fonts_swizzle();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (swizzle) io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  else io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  if (swizzle && width > 0 && height > 0) {
    FontTexture texture = single_channel_font_texture(std::max(width, FONT_TEXTURE_LEAST_SIDE),
                                                      std::max(height, FONT_TEXTURE_LEAST_SIDE));
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
    retire_font_texture();
    font_texture_ = texture;
    fit_atlas_to_texture(*io.Fonts, texture.width, texture.height);
  } else {
    retire_font_texture();
    font_texture_ = FontTexture{0, width, height, false};
    glGenTextures(1, &font_texture_.name);
    glBindTexture(GL_TEXTURE_2D, font_texture_.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_.name)));
  io.Fonts->ClearTexData();
  must_render_ = true;  // a new atlas may reuse the old texture's name
  // The texture the first atlas handed over goes into, made while no frame is waiting for it.
  if (swizzle && stats_.rendered == 0 && spare_font_texture_.name == 0)
    spare_font_texture_ = single_channel_font_texture(font_texture_.width, font_texture_.height);
}

void ShellCore::request_font_handover(AtlasPixels pixels, std::function<bool(ImFontAtlas*&)> put_in) {
  drop_font_handover();
  // Without swizzling the renderer wants RGBA, made from the atlas itself as it is put in.
  if (pixels.alpha == nullptr || pixels.width <= 0 || pixels.height <= 0 || !fonts_swizzle()) {
    Context::request_font_handover(pixels, std::move(put_in));
    return;
  }
  font_handover_ = FontHandover{pixels, std::move(put_in)};
}

void ShellCore::drop_font_handover() {
  if (font_handover_) keep_spare_font_texture(font_handover_->texture);
  font_handover_.reset();
}

void ShellCore::keep_spare_font_texture(FontTexture texture) {
  if (texture.name == 0) return;
  if (!texture.single_channel) {
    glDeleteTextures(1, &texture.name);
    return;
  }
  // The larger of the two is kept: it takes more atlases.
  if (spare_font_texture_.name != 0 && static_cast<long>(spare_font_texture_.width) * spare_font_texture_.height >
                                           static_cast<long>(texture.width) * texture.height) {
    glDeleteTextures(1, &texture.name);
    return;
  }
  if (spare_font_texture_.name != 0) glDeleteTextures(1, &spare_font_texture_.name);
  spare_font_texture_ = texture;
}

void ShellCore::retire_font_texture() {
  keep_spare_font_texture(std::exchange(font_texture_, FontTexture{}));
}

void ShellCore::delete_font_textures() {
  for (FontTexture* t : {&font_texture_, &spare_font_texture_})
    if (t->name != 0) glDeleteTextures(1, &t->name);
  font_texture_ = spare_font_texture_ = FontTexture{};
}

ShellCore::FontTexture ShellCore::single_channel_font_texture(int width, int height) {
  if (spare_font_texture_.name != 0 && spare_font_texture_.width >= width && spare_font_texture_.height >= height)
    return std::exchange(spare_font_texture_, FontTexture{});
  FontTexture texture{0, std::max(width, spare_font_texture_.width), std::max(height, spare_font_texture_.height), true};
  if (spare_font_texture_.name != 0) glDeleteTextures(1, &spare_font_texture_.name);
  spare_font_texture_ = FontTexture{};
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &texture.name);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint white_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_alpha);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, texture.width, texture.height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return texture;
}

void ShellCore::step_font_handover() {
  if (!font_handover_) return;
  FontHandover& handover = *font_handover_;
  const AtlasPixels& pixels = handover.pixels;
  if (handover.texture.name == 0)
    handover.texture = single_channel_font_texture(std::max(pixels.width, FONT_TEXTURE_LEAST_SIDE),
                                                   std::max(pixels.height, FONT_TEXTURE_LEAST_SIDE));
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, handover.texture.name);
  const int rows = std::clamp(static_cast<int>(FONT_HANDOVER_BYTES_PER_FRAME / static_cast<std::size_t>(pixels.width)),
                              1, pixels.height - handover.rows_done);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, handover.rows_done, pixels.width, rows, GL_RED, GL_UNSIGNED_BYTE,
                  pixels.alpha + static_cast<std::size_t>(handover.rows_done) * static_cast<std::size_t>(pixels.width));
  handover.rows_done += rows;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (handover.rows_done < pixels.height) return;

  FontHandover done = std::move(handover);
  font_handover_.reset();
  ImGuiIO& io = ImGui::GetIO();
  if (!done.put_in(io.Fonts)) {
    keep_spare_font_texture(done.texture);
    return;
  }
  retire_font_texture();
  font_texture_ = done.texture;
  fit_atlas_to_texture(*io.Fonts, font_texture_.width, font_texture_.height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_.name)));
  // The pixels are on the GPU: the CPU copy goes now rather than with the next atlas.
  io.Fonts->ClearTexData();
  must_render_ = true;
}

// Serialises what the renderer would draw (the clear colour, the framebuffer, each list's vertex
// and index buffers and each command's clip rectangle, texture, offsets and count) and compares it
// with the frame on screen.
bool ShellCore::same_as_presented(const std::array<std::uint8_t, 4>& clear, int fw, int fh) {
  drawn_.clear();
  auto put = [&](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    drawn_.insert(drawn_.end(), bytes, bytes + size);
  };
  auto put_value = [&](const auto& value) { put(&value, sizeof(value)); };
  const ImDrawData* data = ImGui::GetDrawData();
  put(clear.data(), clear.size());
  put_value(fw);
  put_value(fh);
  put_value(detail::texture_uploads());
  if (data != nullptr && data->Valid) {
    put_value(data->DisplayPos);
    put_value(data->DisplaySize);
    put_value(data->FramebufferScale);
    put_value(data->CmdListsCount);
    for (int n = 0; n < data->CmdListsCount; ++n) {
      const ImDrawList* list = data->CmdLists[n];
      put_value(list->VtxBuffer.Size);
      put(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
      put_value(list->IdxBuffer.Size);
      put(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
      put_value(list->CmdBuffer.Size);
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        put_value(cmd.ClipRect);
        put_value(cmd.TextureId);
        put_value(cmd.VtxOffset);
        put_value(cmd.IdxOffset);
        put_value(cmd.ElemCount);
        put_value(cmd.UserCallback);
        put_value(cmd.UserCallbackData);
      }
    }
  }
  return drawn_ == presented_;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Screenshots
//
// The frame asked for is copied on the GPU into a kept texture, which on a software driver too is
// the driver's own threads' work, not the frame's. The copy is read back when its pixels are first
// asked for, by a context of its own on the asking thread (the screenshot's job), into memory kept
// with the texture; turning the rows upright and opaque is the taker's (Capture::upright_row).

bool CaptureGl::load() {
  fence = reinterpret_cast<FenceSync>(SDL_GL_GetProcAddress("glFenceSync"));
  wait = reinterpret_cast<ClientWaitSync>(SDL_GL_GetProcAddress("glClientWaitSync"));
  del_sync = reinterpret_cast<DeleteSync>(SDL_GL_GetProcAddress("glDeleteSync"));
  return fbo.load() && fence && wait && del_sync;
}

namespace {

// A copy still being made is waited for this long in all (seconds of one), enough for a busy
// software driver; a copy that takes longer is lost.
constexpr int CAPTURE_WAIT_SECONDS = 30;

// The pixels of a capture from its slot, read on first asking; the slot is free again once the
// capture is gone.
class SlotPixels final : public Capture::Source {
 public:
  SlotPixels(std::shared_ptr<CaptureReader> reader, std::shared_ptr<CaptureSlot> slot)
      : reader_(std::move(reader)), slot_(std::move(slot)) {}
  ~SlotPixels() override { slot_->busy.store(false, std::memory_order_release); }

  std::span<const std::uint8_t> pixels() override {
    if (reader_) {
      std::lock_guard lock(reader_->mutex);
      if (!slot_->read && reader_->alive) reader_->read(*slot_);
    }
    // Once read, the pixels do not change while this capture holds the slot.
    if (!slot_->read) return {};
    return slot_->pixels;
  }

 private:
  std::shared_ptr<CaptureReader> reader_;
  std::shared_ptr<CaptureSlot> slot_;
};

}  // namespace

bool CaptureReader::read(CaptureSlot& slot) {
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  if (SDL_GL_MakeCurrent(window, context) != 0) return false;
  bool ok = true;
  if (slot.fence) {
    GLenum status = GL_TIMEOUT_EXPIRED;
    for (int second = 0; second < CAPTURE_WAIT_SECONDS && status == GL_TIMEOUT_EXPIRED; ++second)
      status = gl.wait(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000ull);
    ok = status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
    gl.del_sync(slot.fence);
    slot.fence = nullptr;
  }
  if (ok) {
    if (slot.reader_fbo == 0) gl.fbo.gen(1, &slot.reader_fbo);
    gl.fbo.bind(GL_FRAMEBUFFER, slot.reader_fbo);
    gl.fbo.texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot.texture, 0);
    ok = gl.fbo.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
      while (glGetError() != GL_NO_ERROR) {
      }
      slot.pixels.resize(static_cast<std::size_t>(slot.width) * 4 * static_cast<std::size_t>(slot.height));
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(0, 0, slot.width, slot.height, GL_RGBA, GL_UNSIGNED_BYTE, slot.pixels.data());
      ok = glGetError() == GL_NO_ERROR;
    }
    gl.fbo.bind(GL_FRAMEBUFFER, 0);
  }
  slot.read = ok;
  // The context is let go, so that the next read may make it current on another thread.
  if (previous) SDL_GL_MakeCurrent(previous_window, previous);
  else SDL_GL_MakeCurrent(window, nullptr);
  return ok;
}

unsigned ShellCore::frame_framebuffer() const {
  if (canvas_failed_ || present_mode_ == PresentMode::copy_sub_buffer) return 0;
  return canvas_fbo_;
}

std::shared_ptr<CaptureSlot> ShellCore::free_capture_slot(int width, int height) {
  std::shared_ptr<CaptureSlot> slot;
  for (auto& kept : capture_slots_) {
    if (!kept->busy.load(std::memory_order_acquire)) {
      slot = kept;
      break;
    }
  }
  if (!slot) slot = capture_slots_.emplace_back(std::make_shared<CaptureSlot>());
  slot->read = false;
  if (!capture_copies_) return slot;
  if (slot->texture == 0) glGenTextures(1, &slot->texture);
  if (slot->width != width || slot->height != height) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, slot->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    slot->width = width;
    slot->height = height;
  }
  if (slot->fbo == 0) {
    capture_gl_.fbo.gen(1, &slot->fbo);
    capture_gl_.fbo.bind(GL_FRAMEBUFFER, slot->fbo);
    capture_gl_.fbo.texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slot->texture, 0);
    if (capture_gl_.fbo.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) capture_copies_ = false;
    capture_gl_.fbo.bind(GL_FRAMEBUFFER, 0);
  }
  return slot;
}

void ShellCore::prepare_captures() {
  if (captures_prepared_) return;
  captures_prepared_ = true;
  capture_copies_ = capture_copies_ && options_.read_captures_beside;
  if (!capture_copies_) return;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  if (width <= 0 || height <= 0) {
    capture_copies_ = false;
    return;
  }
  auto reader = std::make_shared<CaptureReader>();
  reader->gl = capture_gl_;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  reader->window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (reader->window) reader->context = SDL_GL_CreateContext(reader->window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_GL_MakeCurrent(window_, gl_);
  if (!reader->context) {
    if (reader->window) SDL_DestroyWindow(reader->window);
    capture_copies_ = false;  // frames are read back at once
    return;
  }
  reader->alive = true;
  capture_reader_ = std::move(reader);
  // One pixel copied now makes the driver build its code for the copy (tens of milliseconds on a
  // software driver), here rather than in the frame of the first screenshot. The slot is of one
  // pixel until then: a board that is never asked for a screenshot keeps no frame's memory for it.
  auto slot = free_capture_slot(1, 1);
  if (!capture_copies_) return;
  capture_gl_.fbo.bind(GL_READ_FRAMEBUFFER, frame_framebuffer());
  capture_gl_.fbo.bind(GL_DRAW_FRAMEBUFFER, slot->fbo);
  capture_gl_.fbo.blit(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  capture_gl_.fbo.bind(GL_FRAMEBUFFER, 0);
  glFlush();
}

void ShellCore::capture_screenshots() {
  if (screenshot_requests_.empty()) return;
  // Not before the window has gone full screen: a window made before that leaves it deaf to clicks.
  // The first frame's screenshots are read in the frame.
  if (!fullscreen_after_first_present_) prepare_captures();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  auto requests = std::move(screenshot_requests_);
  screenshot_requests_.clear();
  std::shared_ptr<const Capture> shared;
  if (width > 0 && height > 0) {
    auto slot = free_capture_slot(width, height);
    slot->busy.store(true, std::memory_order_relaxed);
    if (capture_reader_ && capture_copies_) {
      capture_gl_.fbo.bind(GL_READ_FRAMEBUFFER, frame_framebuffer());
      if (frame_framebuffer() == 0) glReadBuffer(GL_BACK);
      capture_gl_.fbo.bind(GL_DRAW_FRAMEBUFFER, slot->fbo);
      glDisable(GL_SCISSOR_TEST);
      capture_gl_.fbo.blit(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      capture_gl_.fbo.bind(GL_FRAMEBUFFER, 0);
      slot->fence = capture_gl_.fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      glFlush();  // the copy starts now rather than at the next frame's first flush
    } else {
      // No context to read beside the frame: the frame is read at once, into the kept memory.
      slot->width = width;
      slot->height = height;
      slot->pixels.resize(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, slot->pixels.data());
      slot->read = true;
    }
    shared = std::make_shared<const Capture>(width, height, std::make_shared<SlotPixels>(capture_reader_, slot));
  } else {
    shared = std::make_shared<const Capture>();
  }
  for (auto& user_data : requests) screenshots_ready_.push_back({shared, std::move(user_data)});
  request_repaint_after(0.0);
}

void ShellCore::release_captures() {
  if (capture_reader_) {
    std::lock_guard lock(capture_reader_->mutex);
    // Captures still held keep their pixels after the window.
    for (auto& slot : capture_slots_)
      if (slot->busy.load(std::memory_order_acquire) && !slot->read) capture_reader_->read(*slot);
    if (SDL_GL_MakeCurrent(capture_reader_->window, capture_reader_->context) == 0) {
      for (auto& slot : capture_slots_)
        if (slot->reader_fbo != 0) capture_gl_.fbo.del(1, &slot->reader_fbo);
    }
    SDL_GL_MakeCurrent(window_, gl_);
    SDL_GL_DeleteContext(capture_reader_->context);
    SDL_DestroyWindow(capture_reader_->window);
    capture_reader_->context = nullptr;
    capture_reader_->window = nullptr;
    capture_reader_->alive = false;
  }
  capture_reader_.reset();
  for (auto& slot : capture_slots_) {
    if (slot->fence) capture_gl_.del_sync(slot->fence);
    slot->fence = nullptr;
    if (slot->fbo != 0) capture_gl_.fbo.del(1, &slot->fbo);
    if (slot->texture != 0) glDeleteTextures(1, &slot->texture);
    slot->fbo = slot->texture = slot->reader_fbo = 0;
  }
  capture_slots_.clear();
}

bool ShellCore::ensure_canvas(int fw, int fh) {
  if (canvas_failed_ || fw <= 0 || fh <= 0) return false;
  if (present_mode_ == PresentMode::copy_sub_buffer) {
    // The window's own back buffer keeps the frame; a new size loses it.
    if (canvas_width_ != fw || canvas_height_ != fh) {
      canvas_width_ = fw;
      canvas_height_ = fh;
      shown_summary_.reset();
      must_render_ = true;
    }
    return true;
  }
  if (canvas_fbo_ != 0 && canvas_width_ == fw && canvas_height_ == fh) return true;
  if (canvas_fbo_ == 0) canvas_gl_.gen(1, &canvas_fbo_);
  if (canvas_texture_ == 0) glGenTextures(1, &canvas_texture_);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, canvas_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fw, fh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  canvas_gl_.bind(GL_FRAMEBUFFER, canvas_fbo_);
  canvas_gl_.texture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas_texture_, 0);
  const bool complete = canvas_gl_.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  canvas_gl_.bind(GL_FRAMEBUFFER, 0);
  if (!complete) {
    canvas_failed_ = true;  // every frame is drawn whole on the window itself
    return false;
  }
  canvas_width_ = fw;
  canvas_height_ = fh;
  shown_summary_.reset();
  must_render_ = true;
  return true;
}

bool ShellCore::draw_frame(const std::array<std::uint8_t, 4>& clear, int fw, int fh) {
  ImDrawData* data = ImGui::GetDrawData();
  const float alpha = clear[3] / 255.0f;
  glViewport(0, 0, fw, fh);
  glClearColor(clear[0] / 255.0f * alpha, clear[1] / 255.0f * alpha, clear[2] / 255.0f * alpha, alpha);
  const bool canvas = ensure_canvas(fw, fh);
  if (!canvas) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
    return true;
  }

  // What changed since the frame on the canvas; everything when that cannot be told.
  auto summaries = data ? summarize(*data, [](void* id) { return detail::texture_generation(id); })
                        : std::optional<FrameSummary>{};
  std::optional<std::vector<DamageRect>> rects;
  if (summaries && shown_summary_ && !must_render_ && clear == canvas_clear_) {
    const DamageRect screen{data->DisplayPos.x, data->DisplayPos.y, data->DisplayPos.x + data->DisplaySize.x,
                            data->DisplayPos.y + data->DisplaySize.y};
    // The pieces are drawn on whole pixels: the clear and the renderer's scissor then cover the
    // same ones (the renderer truncates). A fractional scale is drawn whole.
    const ImVec2 scale = data->FramebufferScale;
    if (scale.x == std::floor(scale.x) && scale.y == std::floor(scale.y))
      rects = damage_between(*shown_summary_, *summaries, screen);
    if (rects) {
      for (DamageRect& r : *rects) {
        r = {std::floor(r.x0), std::floor(r.y0), std::ceil(r.x1), std::ceil(r.y1)};
      }
    }
  }

  // A back buffer that is never swapped keeps the frame itself: it is the canvas then.
  canvas_gl_.bind(GL_FRAMEBUFFER, present_mode_ == PresentMode::copy_sub_buffer ? 0 : canvas_fbo_);
  if (!rects) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
  } else {
    // Each rectangle is cleared and every command drawn again clipped to it, in the usual order.
    std::vector<ImVec4> clips;
    for (int n = 0; n < data->CmdListsCount; ++n)
      for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) clips.push_back(cmd.ClipRect);
    const ImVec2 scale = data->FramebufferScale;
    for (const DamageRect& r : *rects) {
      const int x0 = static_cast<int>((r.x0 - data->DisplayPos.x) * scale.x);
      const int y0 = static_cast<int>((r.y0 - data->DisplayPos.y) * scale.y);
      const int x1 = static_cast<int>((r.x1 - data->DisplayPos.x) * scale.x);
      const int y1 = static_cast<int>((r.y1 - data->DisplayPos.y) * scale.y);
      glEnable(GL_SCISSOR_TEST);
      glScissor(x0, fh - y1, x1 - x0, y1 - y0);
      glClear(GL_COLOR_BUFFER_BIT);
      std::size_t k = 0;
      for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
          const ImVec4 c = clips[k++];
          cmd.ClipRect = ImVec4(std::max(c.x, r.x0), std::max(c.y, r.y0), std::min(c.z, r.x1), std::min(c.w, r.y1));
        }
      ImGui_ImplOpenGL3_RenderDrawData(data);
    }
    std::size_t k = 0;
    for (int n = 0; n < data->CmdListsCount; ++n)
      for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) cmd.ClipRect = clips[k++];
    glDisable(GL_SCISSOR_TEST);
  }
  // In pixels, bottom up, for the copies to the window.
  std::optional<std::vector<DamageRect>> pixels;
  if (rects) {
    const ImVec2 scale = data->FramebufferScale;
    pixels.emplace();
    for (const DamageRect& r : *rects) {
      const float x0 = (r.x0 - data->DisplayPos.x) * scale.x, x1 = (r.x1 - data->DisplayPos.x) * scale.x;
      const float y0 = (r.y0 - data->DisplayPos.y) * scale.y, y1 = (r.y1 - data->DisplayPos.y) * scale.y;
      const DamageRect p{std::clamp(x0, 0.0f, float(fw)), std::clamp(fh - y1, 0.0f, float(fh)),
                         std::clamp(x1, 0.0f, float(fw)), std::clamp(fh - y0, 0.0f, float(fh))};
      if (!p.empty()) pixels->push_back(p);
    }
  }
  present_canvas(pixels, fw, fh);
  shown_summary_ = std::move(summaries);
  canvas_clear_ = clear;
  return present_mode_ != PresentMode::copy_sub_buffer;
}

void ShellCore::present_canvas(const std::optional<std::vector<DamageRect>>& rects, int fw, int fh) {
  recent_damage_.push_front(rects);
  if (recent_damage_.size() > DAMAGE_HISTORY) recent_damage_.pop_back();
  // What the window's back buffer lacks after a swap: the damage since the frame of its age, or
  // all of it when that is unknown. Never swapped, it was drawn on itself.
  std::optional<std::vector<DamageRect>> copy;
  if (present_mode_ == PresentMode::buffer_age) copy = damage_since(recent_damage_, glx_.back_buffer_age());
  const std::vector<DamageRect> whole{{0, 0, float(fw), float(fh)}};
  const std::vector<DamageRect>& parts = copy ? *copy : whole;

  if (present_mode_ != PresentMode::copy_sub_buffer) {
    canvas_gl_.bind(GL_READ_FRAMEBUFFER, canvas_fbo_);
    canvas_gl_.bind(GL_DRAW_FRAMEBUFFER, 0);
    for (const DamageRect& r : parts) {
      const int x0 = int(r.x0), y0 = int(r.y0), x1 = int(r.x1), y1 = int(r.y1);
      canvas_gl_.blit(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  }
  canvas_gl_.bind(GL_FRAMEBUFFER, 0);
  if (present_mode_ == PresentMode::copy_sub_buffer) {
    // Only this frame's damage goes to the window, in as few copies as pay. The frame is finished
    // first, so the copies follow one another with nothing between them (each would otherwise
    // wait for the drawing at its own flush), and one flush sends the last.
    const std::vector<DamageRect> copies = copies_for(rects ? *rects : whole);
    if (copies.empty()) return;
    glFinish();
    for (const DamageRect& r : copies)
      glx_.copy_sub_buffer(glx_.display, glx_.drawable, int(r.x0), int(r.y0), int(r.x1 - r.x0), int(r.y1 - r.y0));
    glFlush();
  }
}

std::string_view ShellCore::present_mode_name() const {
  if (canvas_failed_) return "direct";
  switch (present_mode_) {
    case PresentMode::copy_sub_buffer: return "copy_sub_buffer";
    case PresentMode::buffer_age: return "buffer_age";
    case PresentMode::whole: return "whole";
  }
  return "whole";
}

}  // namespace shell
