// The shell's window and its context, the frame and the loop, and the entry points. What a frame
// takes in is in input.cpp; what it puts on the window, in present.cpp; the state they share, in
// shell_core.h.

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
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "lib/shell/shell_core.h"
#include "lib/shell/x_probe.h"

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

constexpr int MAX_WARMUP_PASSES = 3;

// Loads the GL driver while SDL starts: loading and relocating it (with the compiler it brings,
// tens of megabytes) is most of what making a GL window costs, and nothing of it needs the
// window. When the window's GL picks the same file, it finds it loaded. Never unloaded: the
// driver stays for the process's life once a window has used it.
void load_gl_driver_early() {
  if (auto file = mesa_dri_driver_file()) (void)dlopen(file->c_str(), RTLD_NOW | RTLD_GLOBAL);
}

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

std::atomic<Uint32> g_wake_event{0};

std::optional<std::string> mesa_dri_driver_file() {
  if (const char* dirs = std::getenv("LIBGL_DRIVERS_PATH"); dirs != nullptr && *dirs != '\0') {
    const std::string_view first = std::string_view(dirs).substr(0, std::string_view(dirs).find(':'));
    if (!first.empty()) return std::string(first) + "/swrast_dri.so";
  }
  // Kept open: the driver holds it anyway.
  void* glapi = dlopen("libglapi.so.0", RTLD_LAZY | RTLD_LOCAL);
  char origin[4096] = {};
  if (glapi == nullptr || dlinfo(glapi, RTLD_DI_ORIGIN, origin) != 0 || origin[0] == '\0') return std::nullopt;
  return std::string(origin) + "/dri/swrast_dri.so";
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Set-up and tear-down

namespace {
// SDL's drivers that show nothing: what it falls back to when it finds no screen.
bool is_unseen_video_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Set when SDL video first starts on an X server of several screens: those screens as displays
// (see displays()) and the one SDL, and so the window, is on.
struct XScreens {
  std::vector<Display> list;
  int window = 0;
};
std::optional<XScreens> g_x_screens;

// Before SDL connects to the X display: makes sure the server answers (SDL would wait for ever on
// one that never does; a slow one is waited for up to X_ANSWER_LIMIT) and, when it has several screens, picks the one to open on. SDL lists the
// outputs of every screen as displays all placed at 0,0, and so makes every window on the first
// screen and sizes it full screen by the first screen's bounds. Told to leave RandR alone, it sees
// only the screen the display name selects: DISPLAY is set to name the chosen screen. It stays so,
// and the programs the board starts show where the board is. The probe's connection is handed
// back, to be closed once SDL's own is made.
std::expected<XProbeConnection, std::string> prepare_x_display(const Options& options) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0' && std::string_view(driver) != "x11") return XProbeConnection();
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return XProbeConnection();
  XProbeSlowNotice slow;
  if (options.x_display_slow) {
    slow.after = X_SLOW_NOTICE;
    slow.call = [&] { options.x_display_slow(name); };
  }
  auto server = probe_x_display(name, X_ANSWER_LIMIT, slow);
  if (!server) {
    if (server.error().fault == XProbeFault::silent) return std::unexpected(server.error().message);
    return XProbeConnection();  // nothing there, or a name Xlib reads otherwise: SDL's verdict follows
  }
  const int screens = static_cast<int>(server->screens.size());
  if (screens < 2 || server->default_screen >= screens) return std::move(server->connection);
  XScreens found;
  std::vector<int> numbers{server->default_screen};
  for (int n = 0; n < screens; ++n)
    if (n != server->default_screen) numbers.push_back(n);
  for (int i = 0; i < screens; ++i) {
    const XScreenSize size = server->screens[static_cast<std::size_t>(numbers[static_cast<std::size_t>(i)])];
    found.list.push_back(Display{i, "X screen " + std::to_string(numbers[static_cast<std::size_t>(i)]),
                                 PixelRect{0, 0, size.width, size.height}});
  }
  const std::optional<int> chosen = options.choose_display ? options.choose_display(found.list) : options.display;
  SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  if (chosen && *chosen > 0 && *chosen < screens) {
    found.window = *chosen;
    const std::string selected = x_display_name_with_screen(name, numbers[static_cast<std::size_t>(*chosen)]);
    ::setenv("DISPLAY", selected.c_str(), 1);
  }
  g_x_screens = std::move(found);
  return std::move(server->connection);
}
}  // namespace

std::optional<int> ShellCore::window_display() const {
  if (!window_) return std::nullopt;
  if (g_x_screens) return g_x_screens->window;
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (index < 0) return std::nullopt;
  return index;
}

std::expected<void, std::string> ShellCore::open() {
  // Joined before the toolkit's context is made, or on any early return.
  std::jthread opening;
  std::jthread gl_driver;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    XProbeConnection probe;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      auto prepared = prepare_x_display(options_);
      if (!prepared) return std::unexpected(prepared.error());
      probe = std::move(*prepared);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      return std::unexpected(std::string("cannot start SDL video: ") + SDL_GetError());
    }
  }
  sdl_started_ = true;
  // Only now the threads that load while the window opens: SDL's video start-up above is where
  // it forks, and the child, which allocates before it execs, must not find a lock held.
  if (options_.while_opening) opening = std::jthread(options_.while_opening);
  gl_driver = std::jthread(load_gl_driver_early);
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
  int position = SDL_WINDOWPOS_CENTERED;
  // On a multi-screen X server SDL is on the chosen screen already, as its display 0.
  std::optional<int> display;
  if (!g_x_screens) display = options_.choose_display ? options_.choose_display(displays()) : options_.display;
  if (display && *display >= 0 && *display < SDL_GetNumVideoDisplays()) {
    position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*display));
  }
  int x = position, y = position;
  int width = std::max(options_.width, 1), height = std::max(options_.height, 1);
  if (options_.fullscreen) {
    // Created at the display's own size and place: without a window manager the full-screen
    // request is not honoured, and the window would keep its windowed size while the content
    // rectangle reports the whole display.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(position == SDL_WINDOWPOS_CENTERED ? 0 : *display, &bounds) == 0 && bounds.w > 0 &&
        bounds.h > 0) {
      x = bounds.x;
      y = bounds.y;
      width = bounds.w;
      height = bounds.h;
      flags |= SDL_WINDOW_BORDERLESS;
      fullscreen_after_first_present_ = true;
    } else {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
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
  capture_copies_ = capture_gl_.load();
  canvas_failed_ = !options_.partial_redraw || !canvas_gl_.load();
  if (!canvas_failed_) present_mode_ = options_.present_parts ? glx_.load() : PresentMode::whole;
  // The back buffer cleared now and handed to the driver without waiting: a software driver
  // touches the window's pixels for the first time on its own threads while the toolkit, the app
  // and the first frame are made, instead of while that frame waits to be shown. Nothing is shown.
  {
    int fw = 0, fh = 0;
    SDL_GL_GetDrawableSize(window_, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
  }

  if (opening.joinable()) opening.join();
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
  // The renderer's own objects now. Making them, it uploads a texture of the atlas; the shell
  // uploads the atlas itself (upload_fonts), so the renderer is given one texel to upload (rather
  // than Dear ImGui's own font to bake), and its copy goes at once.
  ImFontAtlas& atlas = *io.Fonts;
  atlas.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  atlas.TexPixelsRGBA32[0] = 0;
  atlas.TexWidth = atlas.TexHeight = 1;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  atlas.ClearTexData();
  atlas.TexWidth = atlas.TexHeight = 0;
  return {};
}

void ShellCore::shut_down() {
  if (imgui_) ImGui::SetCurrentContext(imgui_);
  gl_alive_.reset();
  drop_font_handover();
  delete_font_textures();
  if (gl_) release_captures();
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
  // An X window cannot leave the screen it was made on.
  if (g_x_screens) return window_ && display == g_x_screens->window;
  if (!window_ || display < 0 || display >= SDL_GetNumVideoDisplays()) return false;
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  const bool was_fullscreen = fullscreen();
  fullscreen_after_first_present_ = false;
  if (was_fullscreen) SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  if (was_fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  request_repaint_after(0.0);
  return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] One frame and the loop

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
  if (std::exchange(fullscreen_after_first_present_, false))
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (stats_.rendered == 1) prepare_captures();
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

void Context::request_font_handover(AtlasPixels, std::function<bool(ImFontAtlas*&)> put_in) {
  request_font_rebuild([put_in = std::move(put_in)](ImFontAtlas&) { (void)put_in(ImGui::GetIO().Fonts); });
}

bool Context::key_pressed(Key key) const {
  for (const auto& event : events()) {
    if (const auto* k = std::get_if<KeyEvent>(&event); k && k->pressed && k->key == key) return true;
  }
  return false;
}

std::vector<Display> displays() {
  std::vector<Display> out;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return out;
  if (g_x_screens) return g_x_screens->list;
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

