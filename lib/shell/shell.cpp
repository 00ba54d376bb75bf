#include "lib/shell/shell.h"

#include <GL/gl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>
#include <utility>

#include "lib/shell/damage.h"
#include "lib/shell/keys.h"
#include "lib/shell/texture_internal.h"

namespace shell {

// ------------------------------------------------------------------------------------------------
// [SECTION] SIGINT and SIGTERM
//
// The handler only writes a byte to a pipe; a watcher thread turns it into SDL_QUIT, which also
// wakes a loop waiting without a deadline whichever thread the signal landed on.

namespace {

volatile sig_atomic_t g_signal_write_fd = -1;

void on_stop_signal(int) {
  const int fd = g_signal_write_fd;
  if (fd >= 0) {
    const char byte = 's';
    [[maybe_unused]] auto written = ::write(fd, &byte, 1);
  }
}

class StopSignals {
 public:
  StopSignals() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    g_signal_write_fd = fds_[1];
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    watcher_ = std::thread([this] { watch(); });
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() {
    if (fds_[1] < 0) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_signal_write_fd = -1;
    const char byte = 'x';
    [[maybe_unused]] auto written = ::write(fds_[1], &byte, 1);
    watcher_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  bool received() const { return received_.load(); }

 private:
  void watch() {
    for (;;) {
      char byte = 0;
      const auto n = ::read(fds_[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == 'x') return;
      received_.store(true);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }

  int fds_[2] = {-1, -1};
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  std::atomic<bool> received_{false};
  std::thread watcher_;
};

constexpr int MOUSE_BUTTONS = 5;
constexpr int MAX_WARMUP_PASSES = 3;
constexpr int IMGUI_KEYS = 512;

int imgui_button(PointerButton button) {
  switch (button) {
    case PointerButton::primary: return 0;
    case PointerButton::secondary: return 1;
    case PointerButton::middle: return 2;
    case PointerButton::extra1: return 3;
    case PointerButton::extra2: return 4;
  }
  return 0;
}

std::optional<PointerButton> button_from_sdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return PointerButton::primary;
    case SDL_BUTTON_RIGHT: return PointerButton::secondary;
    case SDL_BUTTON_MIDDLE: return PointerButton::middle;
    case SDL_BUTTON_X1: return PointerButton::extra1;
    case SDL_BUTTON_X2: return PointerButton::extra2;
    default: return std::nullopt;
  }
}

// The event type of `wake`; 0 while no window is open.
std::atomic<Uint32> g_wake_event{0};

// SDL events that make the loop run a frame.
bool wakes_frame(const SDL_Event& event) {
  if (g_wake_event.load() != 0 && event.type == g_wake_event.load()) return true;
  switch (event.type) {
    case SDL_QUIT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_CLOSE:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

using SteadyClock = std::chrono::steady_clock;

// Keeps the GL driver's modules loaded until the process ends. Closing the X display unloads them,
// and a leak report about memory they allocated could then neither name nor suppress them.
void pin_gl_driver_modules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        for (std::string_view part : {"_dri.so", "gallium", "GLX_mesa", "glapi", "LLVM", "libdrm"}) {
          if (name.find(part) != std::string_view::npos) {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        }
        return 0;
      },
      nullptr);
}

}  // namespace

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

  bool load() {
    gen = reinterpret_cast<GenFramebuffers>(SDL_GL_GetProcAddress("glGenFramebuffers"));
    del = reinterpret_cast<DeleteFramebuffers>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
    bind = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    texture = reinterpret_cast<FramebufferTexture2D>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
    status = reinterpret_cast<CheckFramebufferStatus>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
    blit = reinterpret_cast<BlitFramebuffer>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
    return gen && del && bind && texture && status && blit;
  }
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

  PresentMode load() {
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

  unsigned back_buffer_age() const {
    unsigned age = 0;
    query_drawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
    return age;
  }
};

// ------------------------------------------------------------------------------------------------
// [SECTION] The shell's state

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
  std::optional<int> window_display() const override {
    if (!window_) return std::nullopt;
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index < 0) return std::nullopt;
    return index;
  }
  PixelRect window_bounds() const override {
    PixelRect r;
    if (!window_) return r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.width, &r.height);
    return r;
  }
  bool fullscreen() const override {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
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
  bool same_as_presented(const std::array<std::uint8_t, 4>& clear, int fw, int fh);
  // Draws the frame and puts it on the window; false when no swap is to follow.
  bool draw_frame(const std::array<std::uint8_t, 4>& clear, int fw, int fh);
  void present_canvas(const std::optional<std::vector<DamageRect>>& rects, int fw, int fh);
  bool ensure_canvas(int fw, int fh);
  void capture_screenshots();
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
  std::vector<std::function<void(ImFontAtlas&)>> font_rebuilds_;
  std::vector<std::function<void(Context&)>> between_frames_;
  std::optional<std::string> clipboard_;
  char* clipboard_read_ = nullptr;  // what ImGui last read, freed with SDL_free
  bool close_requested_ = false;
  bool quit_ = false;
  bool first_frame_ = true;
  double last_time_ = 0.0;
  std::bitset<IMGUI_KEYS> keys_down_;

  unsigned font_texture_ = 0;  // the atlas on the GPU, single channel where the driver can swizzle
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

// ------------------------------------------------------------------------------------------------
// [SECTION] Set-up and tear-down

namespace {
// SDL's drivers that show nothing: what it falls back to when it finds no screen.
bool is_unseen_video_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }
}  // namespace

std::expected<void, std::string> ShellCore::open() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    return std::unexpected(std::string("cannot start SDL video: ") + SDL_GetError());
  }
  sdl_started_ = true;
  // Finding no screen, SDL falls back to a driver that draws nowhere, and the program would run
  // on unseen. Such a driver serves only when asked for by name.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && is_unseen_video_driver(driver)) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked == nullptr || *asked == '\0') return std::unexpected(std::string(NO_DISPLAY_ERROR));
  }
  // Whatever an earlier run in this process left in the queue is not this window's input.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (g_wake_event.load() == 0) {
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) g_wake_event.store(type);
  }

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
  if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int position = SDL_WINDOWPOS_CENTERED;
  if (options_.display && *options_.display >= 0 && *options_.display < SDL_GetNumVideoDisplays()) {
    position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*options_.display));
  }
  int x = position, y = position;
  int width = std::max(options_.width, 1), height = std::max(options_.height, 1);
  if (options_.fullscreen) {
    // Created at the display's own size and place: without a window manager the full-screen
    // request is not honoured, and the window would keep its windowed size while the content
    // rectangle reports the whole display.
    const int display = position == SDL_WINDOWPOS_CENTERED ? 0 : *options_.display;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      x = bounds.x;
      y = bounds.y;
      width = bounds.w;
      height = bounds.h;
      flags |= SDL_WINDOW_BORDERLESS;
    }
  }
  window_ = SDL_CreateWindow(options_.title.c_str(), x, y, width, height, flags);
  if (!window_) return std::unexpected(std::string("cannot create the window: ") + SDL_GetError());

  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) return std::unexpected(std::string("cannot create the OpenGL context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(window_, gl_);
  pin_gl_driver_modules();
  SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
  gl_alive_ = std::make_shared<int>(0);
  GLint max_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (max_side > 0) max_texture_size_ = max_side;
  canvas_failed_ = !options_.partial_redraw || !canvas_gl_.load();
  if (!canvas_failed_) present_mode_ = options_.present_parts ? glx_.load() : PresentMode::whole;

  IMGUI_CHECKVERSION();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  if (!options_.ini_path.empty()) io.IniFilename = options_.ini_path.c_str();
  io.BackendPlatformName = "shell_sdl2";
  io.BackendPlatformUserData = this;
  io.ClipboardUserData = this;
  io.SetClipboardTextFn = [](void*, const char* text) { SDL_SetClipboardText(text); };
  io.GetClipboardTextFn = [](void* user) -> const char* {
    auto* core = static_cast<ShellCore*>(user);
    if (core->clipboard_read_) SDL_free(core->clipboard_read_);
    core->clipboard_read_ = SDL_GetClipboardText();
    return core->clipboard_read_;
  };
  const std::pair<ImGuiKey, SDL_Scancode> key_map[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (const auto& [imgui_key, scancode] : key_map) io.KeyMap[imgui_key] = scancode;
  ImGui::StyleColorsDark();

  if (!ImGui_ImplOpenGL3_Init("#version 150")) {
    return std::unexpected(std::string("cannot start the OpenGL renderer"));
  }
  renderer_started_ = true;
  // The renderer's own objects now, with the small default atlas; the shell uploads the atlas
  // itself (upload_fonts), so the renderer's copy goes at once.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  return {};
}

void ShellCore::shut_down() {
  if (imgui_) ImGui::SetCurrentContext(imgui_);
  gl_alive_.reset();
  if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  font_texture_ = 0;
  if (canvas_fbo_ != 0 && canvas_gl_.del) canvas_gl_.del(1, &canvas_fbo_);
  if (canvas_texture_ != 0) glDeleteTextures(1, &canvas_texture_);
  canvas_fbo_ = canvas_texture_ = 0;
  if (renderer_started_) ImGui_ImplOpenGL3_Shutdown();
  renderer_started_ = false;
  if (imgui_) ImGui::DestroyContext(imgui_);
  imgui_ = nullptr;
  if (clipboard_read_) SDL_free(clipboard_read_);
  clipboard_read_ = nullptr;
  if (gl_) SDL_GL_DeleteContext(gl_);
  gl_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  // SDL video stays up for the rest of the process: closing and reopening the X display for each
  // run leaks inside the GL driver where no suppression can name it.
  sdl_started_ = false;
}

bool ShellCore::move_window_to_display(int display) {
  if (!window_ || display < 0 || display >= SDL_GetNumVideoDisplays()) return false;
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  const bool was_fullscreen = fullscreen();
  if (was_fullscreen) SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  if (was_fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  request_repaint_after(0.0);
  return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Input feeding

void ShellCore::update_modifiers() {
  auto down = [&](SDL_Scancode a, SDL_Scancode b) { return keys_down_[a] || keys_down_[b]; };
  modifiers_.ctrl = down(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
  modifiers_.shift = down(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
  modifiers_.alt = down(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
  modifiers_.command = down(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = modifiers_.ctrl;
  io.KeyShift = modifiers_.shift;
  io.KeyAlt = modifiers_.alt;
  io.KeySuper = modifiers_.command;
}

void ShellCore::release_keys() {
  ImGuiIO& io = ImGui::GetIO();
  keys_down_.reset();
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  update_modifiers();
}

// Feeds one SDL event to ImGui and to this frame's event list. Returns false, changing nothing, when
// the event would undo a change already made this frame (a button released in the frame that
// pressed it): ImGui samples state once per frame, so such events wait for the next frame.
bool ShellCore::feed(const SDL_Event& event, std::bitset<MOUSE_BUTTONS>& buttons_changed,
                     std::bitset<IMGUI_KEYS>& keys_changed) {
  ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          must_render_ = true;  // what is on screen was lost or no longer fits
          break;
        case SDL_WINDOWEVENT_LEAVE:
          io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
          events_.emplace_back(PointerGoneEvent{});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          const bool focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          io.AddFocusEvent(focused);
          if (!focused) release_keys();  // their releases will not reach us
          events_.emplace_back(FocusEvent{focused});
          break;
        }
        default:
          break;
      }
      return true;
    case SDL_MOUSEMOTION: {
      const Vec2 pos{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      io.MousePos = ImVec2(pos.x, pos.y);
      events_.emplace_back(PointerMovedEvent{pos});
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const auto button = button_from_sdl(event.button.button);
      if (!button) return true;
      const int index = imgui_button(*button);
      if (buttons_changed[index]) return false;
      buttons_changed[index] = true;
      const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
      const Vec2 pos{static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
      io.MousePos = ImVec2(pos.x, pos.y);
      io.MouseDown[index] = pressed;
      events_.emplace_back(PointerButtonEvent{pos, *button, pressed, modifiers_});
      return true;
    }
    case SDL_MOUSEWHEEL: {
      float x = event.wheel.preciseX;
      float y = event.wheel.preciseY;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
      }
      io.MouseWheel += y;
      io.MouseWheelH += x;
      events_.emplace_back(WheelEvent{{x, y}, modifiers_});
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = event.type == SDL_KEYDOWN;
      const auto scancode = static_cast<std::size_t>(event.key.keysym.scancode);
      const bool tracked = scancode < IMGUI_KEYS;
      if (tracked && !event.key.repeat) {
        if (keys_changed[scancode]) return false;
        keys_changed[scancode] = true;
      }
      if (tracked) {
        keys_down_[scancode] = pressed;
        io.KeysDown[scancode] = pressed;
      }
      update_modifiers();
      const Key key = detail::key_from_sdl(event.key.keysym.sym);
      events_.emplace_back(KeyEvent{key, pressed, event.key.repeat != 0, modifiers_, event.key.keysym.sym});
      if (pressed && (modifiers_.ctrl || modifiers_.command)) {
        if (key == Key::c) events_.emplace_back(CopyEvent{});
        if (key == Key::x) events_.emplace_back(CutEvent{});
        if (key == Key::v) {
          std::string text;
          if (char* clip = SDL_GetClipboardText()) {
            text = clip;
            SDL_free(clip);
          }
          events_.emplace_back(PasteEvent{std::move(text)});
        }
      }
      return true;
    }
    case SDL_TEXTINPUT:
      io.AddInputCharactersUTF8(event.text.text);
      events_.emplace_back(TextEvent{event.text.text});
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const Rect area = content_rect();
      const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::start
                               : event.type == SDL_FINGERUP ? TouchPhase::end
                                                            : TouchPhase::move;
      events_.emplace_back(TouchEvent{static_cast<std::int64_t>(event.tfinger.touchId),
                                     static_cast<std::int64_t>(event.tfinger.fingerId), phase,
                                     Vec2{event.tfinger.x * area.width(), event.tfinger.y * area.height()},
                                     event.tfinger.pressure});
      return true;
    }
    case SDL_MULTIGESTURE:
      if (event.mgesture.dDist != 0.0f) events_.emplace_back(ZoomEvent{1.0f + event.mgesture.dDist});
      if (event.mgesture.dTheta != 0.0f) events_.emplace_back(RotateEvent{event.mgesture.dTheta});
      return true;
    default:
      return true;
  }
}

void ShellCore::gather_input() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) incoming_.push_back(event);
  std::bitset<MOUSE_BUTTONS> buttons_changed;
  std::bitset<IMGUI_KEYS> keys_changed;
  while (!incoming_.empty()) {
    if (!feed(incoming_.front(), buttons_changed, keys_changed)) break;
    incoming_.pop_front();
  }
  input_deferred_ = !incoming_.empty();
}

// Sleeps until an event that matters arrives or the earliest repaint deadline passes. False when
// the loop should end instead.
bool ShellCore::wait_for_frame() {
  for (;;) {
    if (quit_) return false;
    if (input_deferred_) return true;
    // Fonts to bake or tasks to run between frames: the frame after them shows what they made.
    if (!font_rebuilds_.empty() || !between_frames_.empty()) return true;
    int timeout_ms = -1;
    if (deadline_) {
      const auto left = *deadline_ - SteadyClock::now();
      if (left <= SteadyClock::duration::zero()) return true;
      timeout_ms = static_cast<int>(
          std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
    }
    SDL_Event event;
    const int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    if (!got) continue;
    bool wake = false;
    do {
      wake = wake || wakes_frame(event);
      incoming_.push_back(event);
    } while (SDL_PollEvent(&event));
    if (wake) return true;
    // Only events that need no frame: keep them for the next frame's feeding and wait on.
  }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] One frame

void ShellCore::rebuild_fonts() {
  if (font_rebuilds_.empty()) {
    if (font_texture_ == 0) upload_fonts();
    return;
  }
  auto rebuilds = std::move(font_rebuilds_);
  font_rebuilds_.clear();
  ImGuiIO& io = ImGui::GetIO();
  for (auto& rebuild : rebuilds) rebuild(*io.Fonts);
  upload_fonts();
}

// Uploads the atlas: one byte per texel, read as white with that alpha (what the renderer's RGBA
// copy holds, so text looks the same) where the driver can swizzle, RGBA otherwise. The CPU copy
// is freed once the GPU has it.
void ShellCore::upload_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  font_texture_ = 0;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const bool swizzle = major > 3 || (major == 3 && minor >= 3);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (swizzle) io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  else io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &font_texture_);
  glBindTexture(GL_TEXTURE_2D, font_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (swizzle) {
    const GLint white_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_alpha);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(font_texture_)));
  io.Fonts->ClearTexData();
  must_render_ = true;  // a new atlas may reuse the old texture's name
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

void ShellCore::capture_screenshots() {
  if (screenshot_requests_.empty()) return;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  auto image = std::make_shared<Image>();
  if (width > 0 && height > 0) {
    image->width = width;
    image->height = height;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(stride * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image->rgba.resize(bottom_up.size());
    for (int y = 0; y < height; ++y) {
      std::memcpy(image->rgba.data() + stride * static_cast<std::size_t>(y),
                  bottom_up.data() + stride * static_cast<std::size_t>(height - 1 - y), stride);
    }
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) image->rgba[i] = 255;
  }
  std::shared_ptr<const Image> shared = std::move(image);
  for (auto& user_data : screenshot_requests_) screenshots_ready_.push_back({shared, std::move(user_data)});
  screenshot_requests_.clear();
  request_repaint_after(0.0);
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
    // Only this frame's damage goes to the window (the copy flushes first).
    const auto& shown = rects ? *rects : whole;
    for (const DamageRect& r : shown)
      glx_.copy_sub_buffer(glx_.display, glx_.drawable, int(r.x0), int(r.y0), int(r.x1 - r.x0), int(r.y1 - r.y0));
  }
}

void ShellCore::run_frame(App& app) {
  deadline_.reset();
  if (options_.before_frame) options_.before_frame(*this);
  rebuild_fonts();
  for (auto tasks = std::exchange(between_frames_, {}); auto& task : tasks) task(*this);

  events_.clear();
  for (auto& shot : screenshots_ready_) events_.emplace_back(std::move(shot));
  screenshots_ready_.clear();
  gather_input();
  if (quit_) return;

  const double now = clock_now();
  dt_ = first_frame_ ? 1.0f / 60.0f : static_cast<float>(std::max(now - last_time_, 0.0));
  time_ = now;
  last_time_ = now;
  first_frame_ = false;

  ImGuiIO& io = ImGui::GetIO();
  int w = 0, h = 0, fw = 0, fh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &fw, &fh);
  io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
  if (w > 0 && h > 0) {
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(fw) / w, static_cast<float>(fh) / h);
  }
  io.DeltaTime = std::max(dt_, 1e-6f);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  app.update(*this);
  ImGui::Render();
  if (clipboard_) {
    SDL_SetClipboardText(clipboard_->c_str());
    clipboard_.reset();
  }

  // Until a frame has been shown, a frame that asked for fonts is run again once they are baked
  // (a few passes at most), so the first frame on screen has all its text.
  if (stats_.rendered == 0 && !font_rebuilds_.empty() && warmup_passes_ < MAX_WARMUP_PASSES) {
    ++warmup_passes_;
    request_repaint_after(0.0);
    return;
  }

  // A frame whose draw data is that of the frame on screen is neither drawn nor swapped.
  const auto clear = app.clear_color();
  const bool same = same_as_presented(clear, fw, fh);
  if (same && !must_render_ && screenshot_requests_.empty()) {
    ++stats_.skipped;
    ++frame_index_;
    return;
  }
  const bool swap = draw_frame(clear, fw, fh);
  capture_screenshots();
  if (swap) SDL_GL_SwapWindow(window_);
  presented_.swap(drawn_);
  must_render_ = false;
  ++stats_.rendered;
  ++frame_index_;
  if (stats_.rendered == 1 && options_.first_present) options_.first_present(present_mode_name());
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

bool ShellCore::run_loop(const AppCreator& create) {
  StopSignals signals;
  std::unique_ptr<App> app = create(*this);
  if (!app) return false;
  bool first = true;
  while (!quit_ && !close_requested_) {
    if (options_.max_frames && frame_index_ >= *options_.max_frames) break;
    if (!first && !wait_for_frame()) break;
    first = false;
    run_frame(*app);
  }
  // The app's textures and other GL objects go while the context is still there.
  app.reset();
  return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Context and entry points

bool Context::key_pressed(Key key) const {
  for (const auto& event : events()) {
    if (const auto* k = std::get_if<KeyEvent>(&event); k && k->pressed && k->key == key) return true;
  }
  return false;
}

std::vector<Display> displays() {
  std::vector<Display> out;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return out;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    Display display;
    display.index = i;
    if (const char* name = SDL_GetDisplayName(i)) display.name = name;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) == 0) display.bounds = {bounds.x, bounds.y, bounds.w, bounds.h};
    out.push_back(std::move(display));
  }
  return out;
}

void wake() {
  const Uint32 type = g_wake_event.load();
  if (type == 0 || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

std::expected<void, std::string> run(const Options& options, const AppCreator& create) {
  ShellCore core(options);
  if (auto opened = core.open(); !opened) return opened;
  if (!core.run_loop(create)) return std::unexpected(std::string("the application could not be created"));
  return {};
}

}  // namespace shell

