// Shell-internal: the state of the one window the shell runs (`ShellCore`), shared by the files
// that drive it: shell.cpp (window, context and loop), input.cpp (SDL events into ImGui and the
// frame's events) and present.cpp (fonts on the GPU, the canvas, damage and the copies to the
// window).
#pragma once

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>

#include <any>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/damage.h"
#include "lib/shell/shell.h"
#include "lib/shell/texture_internal.h"

namespace shell {

inline constexpr int MOUSE_BUTTONS = 5;
inline constexpr int IMGUI_KEYS = 512;

using SteadyClock = std::chrono::steady_clock;

// The file of Mesa's DRI driver, which the shell loads while SDL starts: every Mesa driver is one
// and the same file under its drivers' names, found where LIBGL_DRIVERS_PATH says, else in the
// dri folder beside Mesa's GL dispatch library (which the driver needs too). None without Mesa.
std::optional<std::string> mesa_dri_driver_file();

// The event type of `wake`; 0 while no window is open.
extern std::atomic<Uint32> g_wake_event;

// The framebuffer calls of GL 3, looked up through SDL (GL/gl.h declares only GL 1).
struct CanvasGl {
  using GenFramebuffers = void (*)(GLsizei, GLuint*);
  using DeleteFramebuffers = void (*)(GLsizei, const GLuint*);
  using BindFramebuffer = void (*)(GLenum, GLuint);
  using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
  using CheckFramebufferStatus = GLenum (*)(GLenum);
  using BlitFramebuffer = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
  GenFramebuffers gen = nullptr;
  DeleteFramebuffers del = nullptr;
  BindFramebuffer bind = nullptr;
  FramebufferTexture2D texture = nullptr;
  CheckFramebufferStatus status = nullptr;
  BlitFramebuffer blit = nullptr;

  bool load();  // false when the driver lacks one of them
};

// The calls of GL 3.2 that copy a frame for a screenshot on the GPU's time and read it back
// later: framebuffers to copy between and a fence that says when the copy is done.
struct CaptureGl {
  using FenceSync = void* (*)(GLenum, GLbitfield);
  using ClientWaitSync = GLenum (*)(void*, GLbitfield, std::uint64_t);
  using DeleteSync = void (*)(void*);
  CanvasGl fbo;
  FenceSync fence = nullptr;
  ClientWaitSync wait = nullptr;
  DeleteSync del_sync = nullptr;

  bool load();  // false when the driver lacks one of them: frames are then read back at once
};

// One screenshot's copy of a frame: a texture the frame is copied into on the GPU, the fence after
// the copy, and the memory its pixels are read into. Kept and used again once its capture is gone,
// so a screenshot allocates nothing; `busy` while a capture holds it.
struct CaptureSlot {
  unsigned texture = 0;      // shared by the window's context and the reader's
  unsigned fbo = 0;          // the window's context's framebuffer of the texture
  unsigned reader_fbo = 0;   // the reader's
  int width = 0;
  int height = 0;
  void* fence = nullptr;
  bool read = false;         // the pixels are in `pixels`
  std::vector<std::uint8_t> pixels;
  std::atomic<bool> busy{false};
};

// Reads the copies back beside the frame: a GL context that shares the window's textures, made
// current, on a hidden window of its own, on whichever thread first asks for a capture's pixels
// (the screenshot's job), then let go. One thread at a time; the shell reads what is left when
// its window closes, and the captures keep their pixels after it.
struct CaptureReader {
  std::mutex mutex;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  CaptureGl gl;
  bool alive = false;

  // Reads the slot's copy into its pixels, on the calling thread; false when it could not.
  bool read(CaptureSlot& slot);
};

// How the canvas reaches the window. A swap leaves the back buffer undefined unless the driver
// tells its age; without that, GLX can copy parts of the back buffer to the window without a swap,
// so the back buffer keeps the whole frame. Elsewhere all of the canvas is copied and swapped.
enum class PresentMode { whole, buffer_age, copy_sub_buffer };

struct WindowGlx {
  using GetCurrentDisplay = void* (*)();
  using GetCurrentDrawable = unsigned long (*)();
  using GetCurrentContext = void* (*)();
  using QueryContext = int (*)(void*, void*, int, int*);
  using QueryExtensionsString = const char* (*)(void*, int);
  using QueryDrawable = void (*)(void*, unsigned long, int, unsigned*);
  using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
  static constexpr int GLX_SCREEN = 0x800C;
  static constexpr int GLX_BACK_BUFFER_AGE_EXT = 0x20F4;
  void* display = nullptr;
  unsigned long drawable = 0;
  QueryDrawable query_drawable = nullptr;
  CopySubBuffer copy_sub_buffer = nullptr;

  PresentMode load();
  unsigned back_buffer_age() const;
};

class ShellCore final : public Context {
 public:
  explicit ShellCore(const Options& options) : options_(options), start_(SteadyClock::now()) {}
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;
  ~ShellCore() { shut_down(); }

  std::expected<void, std::string> open();
  bool run_loop(const AppCreator& create);  // false when the creator gave no app

  std::span<const Event> events() const override { return events_; }
  Modifiers modifiers() const override { return modifiers_; }
  float dt() const override { return dt_; }
  double time() const override { return time_; }
  std::uint64_t frame_index() const override { return frame_index_; }
  FrameStats frame_stats() const override { return stats_; }

  void request_repaint_after(double seconds) override {
    const auto at = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
    if (!deadline_ || at < *deadline_) deadline_ = at;
  }
  void request_screenshot(std::any user_data) override { screenshot_requests_.push_back(std::move(user_data)); }
  void request_font_rebuild(std::function<void(ImFontAtlas&)> rebuild) override {
    font_rebuilds_.push_back(std::move(rebuild));
  }
  void request_font_handover(AtlasPixels pixels, std::function<bool(ImFontAtlas*&)> put_in) override;
  void run_between_frames(std::function<void(Context&)> task) override { between_frames_.push_back(std::move(task)); }
  void copy_text(std::string text) override { clipboard_ = std::move(text); }
  void request_close() override { close_requested_ = true; }
  TextureHandle load_texture(std::string name, const Image& image, TextureFilter filter) override {
    return detail::create_texture(gl_alive_, std::move(name), image, filter);
  }
  int max_texture_size() const override { return max_texture_size_; }
  Rect content_rect() const override {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return Rect{{0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
  }
  float pixels_per_point() const override {
    int w = 0, h = 0, fw = 0, fh = 0;
    if (!window_) return 1.0f;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &fw, &fh);
    return w > 0 ? static_cast<float>(fw) / static_cast<float>(w) : 1.0f;
  }
  std::optional<int> window_display() const override;
  PixelRect window_bounds() const override {
    PixelRect r;
    if (!window_) return r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.width, &r.height);
    return r;
  }
  bool fullscreen() const override {
    return window_ && (fullscreen_after_first_present_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0);
  }
  bool move_window_to_display(int display) override;

 private:
  double clock_now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration<double>(SteadyClock::now() - start_).count();
  }
  void shut_down();
  bool wait_for_frame();
  void gather_input();
  bool feed(const SDL_Event& event, std::bitset<MOUSE_BUTTONS>& buttons_changed,
            std::bitset<IMGUI_KEYS>& keys_changed);
  void run_frame(App& app);
  void rebuild_fonts();
  void upload_fonts();
  bool fonts_swizzle() const;
  // Uploads the next band of the atlas being handed over, and puts it in once all are up.
  void step_font_handover();
  void drop_font_handover();
  struct FontTexture {
    unsigned name = 0;
    int width = 0;
    int height = 0;
    bool single_channel = true;
  };
  // A single-channel texture without pixels at least this large: the spare one when it is.
  FontTexture single_channel_font_texture(int width, int height);
  // Keeps a texture no longer drawn from for the next atlas (the larger one where there are two).
  void keep_spare_font_texture(FontTexture texture);
  void retire_font_texture();
  void delete_font_textures();
  bool same_as_presented(const std::array<std::uint8_t, 4>& clear, int fw, int fh);
  // Draws the frame and puts it on the window; false when no swap is to follow.
  bool draw_frame(const std::array<std::uint8_t, 4>& clear, int fw, int fh);
  void present_canvas(const std::optional<std::vector<DamageRect>>& rects, int fw, int fh);
  bool ensure_canvas(int fw, int fh);
  // Copies this frame for the screenshots asked for in it, and hands the capture on as the next
  // frame's event; its pixels are read back when first asked for.
  void capture_screenshots();
  // The framebuffer that holds the whole frame once drawn: the canvas, else the window's.
  unsigned frame_framebuffer() const;
  std::shared_ptr<CaptureSlot> free_capture_slot(int width, int height);
  // Makes the reader once the first frame is shown, and has the GPU copy once, so that neither the
  // context nor the driver's code for the copy is made in the frame of a screenshot.
  void prepare_captures();
  void release_captures();
  std::string_view present_mode_name() const;
  void update_modifiers();
  void release_keys();

  Options options_;
  SteadyClock::time_point start_;
  std::vector<Event> events_;
  float dt_ = 1.0f / 60.0f;
  double time_ = 0.0;
  std::uint64_t frame_index_ = 0;
  Modifiers modifiers_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  bool sdl_started_ = false;  // video is initialised once per process and left running
  bool renderer_started_ = false;
  std::shared_ptr<int> gl_alive_;
  int max_texture_size_ = 16384;

  std::optional<SteadyClock::time_point> deadline_;
  std::deque<SDL_Event> incoming_;  // read from SDL, not yet fed
  bool input_deferred_ = false;     // the last frame left some of its input for the next
  std::vector<std::any> screenshot_requests_;
  std::vector<ScreenshotEvent> screenshots_ready_;
  CaptureGl capture_gl_;
  bool capture_copies_ = false;  // the driver copies frames on the GPU
  bool captures_prepared_ = false;
  std::shared_ptr<CaptureReader> capture_reader_;
  std::vector<std::shared_ptr<CaptureSlot>> capture_slots_;
  std::vector<std::function<void(ImFontAtlas&)>> font_rebuilds_;
  std::vector<std::function<void(Context&)>> between_frames_;
  std::optional<std::string> clipboard_;
  char* clipboard_read_ = nullptr;  // what ImGui last read, freed with SDL_free
  bool close_requested_ = false;
  bool quit_ = false;
  bool first_frame_ = true;
  // Made at the display's size and place, the window is asked for full screen once its first
  // frame is shown: with no window manager to answer, SDL waits a tenth of a second for one.
  bool fullscreen_after_first_present_ = false;
  double last_time_ = 0.0;
  std::bitset<IMGUI_KEYS> keys_down_;

  FontTexture font_texture_;  // the atlas on the GPU, single channel where the driver can swizzle
  struct FontHandover {
    AtlasPixels pixels;
    std::function<bool(ImFontAtlas*&)> put_in;
    FontTexture texture;
    int rows_done = 0;
  };
  std::optional<FontHandover> font_handover_;
  FontTexture spare_font_texture_;  // one the atlas before was drawn from, for the next one
  int warmup_passes_ = 0;      // frames run before the first one shown, while its fonts were baked
  // The draw data of the frame on screen, byte for byte, and this frame's (kept to reuse memory).
  std::vector<std::uint8_t> presented_;
  std::vector<std::uint8_t> drawn_;
  bool must_render_ = true;  // the window or a texture changed under the frame on screen
  FrameStats stats_;

  // The offscreen canvas that keeps the frame on screen, so that the next one need only draw what
  // changed, and the summaries of that frame's draw commands.
  CanvasGl canvas_gl_;
  unsigned canvas_fbo_ = 0;
  unsigned canvas_texture_ = 0;
  int canvas_width_ = 0;
  int canvas_height_ = 0;
  bool canvas_failed_ = false;
  std::array<std::uint8_t, 4> canvas_clear_{};
  std::optional<FrameSummary> shown_summary_;
  // How the canvas reaches the window, and the damage of the last frames on it (for a back
  // buffer of a known age).
  WindowGlx glx_;
  PresentMode present_mode_ = PresentMode::whole;
  DamageHistory recent_damage_;
};

}  // namespace shell
