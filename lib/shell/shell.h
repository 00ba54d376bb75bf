// Native shell: one SDL2 window with an OpenGL 3.2 core context and Dear ImGui 1.86, driven by an
// application object that is called once per frame.
//
// Input reaches ImGui from SDL events through our own feeding (never SDL's global mouse state), so
// events pushed with SDL_PushEvent behave like real ones. Everything here runs on the main thread.
#pragma once

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/shell/image.h"
#include "lib/shell/texture.h"

struct ImFontAtlas;

namespace shell {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A rectangle in points (min inclusive, max exclusive), y downward from the top-left corner.
struct Rect {
  Vec2 min;
  Vec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An integer rectangle in the desktop's pixel coordinates (display bounds, window placement).
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// ------------------------------------------------------------------------------------------------
// [SECTION] Input events of one frame

enum class Key {
  unknown,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  num0, num1, num2, num3, num4, num5, num6, num7, num8, num9,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  escape, enter, tab, backspace, space, insert, delete_,
  home, end, page_up, page_down, left, right, up, down,
  comma, period, minus, equals, slash,
};

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool command = false;  // the platform's command key (Super here)
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton { primary, secondary, middle, extra1, extra2 };
enum class TouchPhase { start, move, end };

struct KeyEvent {
  Key key = Key::unknown;
  bool pressed = false;  // false: released
  bool repeat = false;
  Modifiers modifiers;
  int sdl_keycode = 0;
};
struct TextEvent {
  std::string text;  // UTF-8
};
struct PointerMovedEvent {
  Vec2 pos;
};
struct PointerButtonEvent {
  Vec2 pos;
  PointerButton button = PointerButton::primary;
  bool pressed = false;
  Modifiers modifiers;
};
struct PointerGoneEvent {};  // the pointer left the window
struct WheelEvent {
  Vec2 delta;  // in lines; positive y scrolls up
  Modifiers modifiers;
};
struct ZoomEvent {
  float factor = 1.0f;  // pinch: > 1 spreads
};
struct RotateEvent {
  float radians = 0.0f;
};
struct TouchEvent {
  std::int64_t device = 0;
  std::int64_t finger = 0;
  TouchPhase phase = TouchPhase::start;
  Vec2 pos;
  float pressure = 0.0f;
};
struct FocusEvent {
  bool focused = false;
};
struct CopyEvent {};
struct CutEvent {};
struct PasteEvent {
  std::string text;
};
// A screenshot asked for with Context::request_screenshot, delivered in the next frame. The capture
// is shared by every request of its frame; its pixels are read back from the GPU when first asked
// for, and `image()` makes the upright picture of it: costs to be borne off the main thread (a job)
// where they matter.
struct ScreenshotEvent {
  std::shared_ptr<const Capture> capture;
  std::any user_data;

  Image image() const { return capture ? capture->image() : Image{}; }
};

using Event = std::variant<KeyEvent, TextEvent, PointerMovedEvent, PointerButtonEvent, PointerGoneEvent,
                           WheelEvent, ZoomEvent, RotateEvent, TouchEvent, FocusEvent, CopyEvent, CutEvent,
                           PasteEvent, ScreenshotEvent>;

// ------------------------------------------------------------------------------------------------
// [SECTION] Displays

struct Display {
  int index = 0;  // 0 is the primary display
  std::string name;
  PixelRect bounds;
};

// The connected displays; empty before the first run has started SDL video (it then stays up until
// the process ends). On an X server of several screens (each a desktop of its own, which a window
// cannot leave) each screen is one display: first the screen the display name selects, then the
// others in the server's order; the window stays on the one it was opened on.
std::vector<Display> displays();

// ------------------------------------------------------------------------------------------------
// [SECTION] Context: what the application may ask of the shell

// The shell's side as the application sees it, in the creator and in every frame. Abstract so
// application logic can be tested headless with shell::FakeContext (lib/shell/fake_context.h).
// How many frames the shell put on screen, and how many it left out because their draw data was
// byte for byte that of the frame already shown.
struct FrameStats {
  std::uint64_t rendered = 0;
  std::uint64_t skipped = 0;
};

class Context {
 public:
  virtual ~Context() = default;

  // This frame's input, in arrival order (screenshots first). Empty in the creator.
  virtual std::span<const Event> events() const = 0;
  bool key_pressed(Key key) const;            // pressed (or repeated) this frame
  virtual Modifiers modifiers() const = 0;    // held at the end of this frame's input

  virtual float dt() const = 0;       // seconds since the previous frame, never negative (1/60 on the first)
  virtual double time() const = 0;    // the input clock: seconds since the shell started
  virtual Rect content_rect() const = 0;  // the whole window in points
  virtual float pixels_per_point() const = 0;
  virtual std::uint64_t frame_index() const = 0;  // 0 for the first frame; the creator runs before it
  virtual FrameStats frame_stats() const { return {}; }

  // The loop runs the next frame when an event arrives or the earliest requested deadline passes.
  void request_repaint() { request_repaint_after(0.0); }
  virtual void request_repaint_after(double seconds) = 0;

  // Captures the window as rendered at the end of this frame (or of the first frame when asked for
  // in the creator); delivered as a ScreenshotEvent carrying `user_data` in the next frame. Its
  // pixels are those of this frame whenever they are read, also after the window has closed.
  virtual void request_screenshot(std::any user_data = {}) = 0;

  // Runs `rebuild` between frames (never inside one), before the next frame starts, then uploads
  // the atlas again. Several requests run in the order made.
  virtual void request_font_rebuild(std::function<void(ImFontAtlas&)> rebuild) = 0;

  // Hands over an atlas baked elsewhere, whose pixels (`alpha`, one byte a texel, `width` ×
  // `height`, kept alive by the caller until `put_in` has run or was dropped) go to the GPU a band
  // at a time between frames, into a texture of their own, while the frames go on drawing with the
  // atlas they have; once all of them are there, `put_in` runs between frames, puts the new atlas
  // in the slot it is given and returns true, and the next frame draws from the new texture (false:
  // the atlas was not taken, and its texture goes). A later handover replaces one not yet put in.
  // Without a GPU: `put_in` runs as a font rebuild, whose atlas is then uploaded as usual.
  struct AtlasPixels {
    const unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
  };
  virtual void request_font_handover(AtlasPixels pixels, std::function<bool(ImFontAtlas*&)> put_in);

  // Runs `task` between frames (never inside one), after the font rebuilds and before the next
  // frame starts: the place to upload textures whose pixels a frame produced.
  virtual void run_between_frames(std::function<void(Context&)> task) = 0;

  // Puts the text on the system clipboard at the end of the frame.
  virtual void copy_text(std::string text) = 0;

  // Ends the loop after this frame.
  virtual void request_close() = 0;

  // Named RGBA8 texture (straight alpha, as ImGui blends); the handle shares ownership, the last
  // copy releases it. An invalid image, or one the GPU refuses (see set_texture_error_reporter),
  // gives an empty handle.
  virtual TextureHandle load_texture(std::string name, const Image& image, TextureFilter filter) = 0;
  // The largest side of a texture the GPU takes, in pixels.
  virtual int max_texture_size() const { return 16384; }

  // Window placement. The window's display is the one holding its centre.
  virtual std::optional<int> window_display() const = 0;
  virtual PixelRect window_bounds() const = 0;
  virtual bool fullscreen() const = 0;
  // Moves the window onto `display` and makes it cover that display's bounds (staying full screen
  // when it was). False when there is no such display.
  virtual bool move_window_to_display(int display) = 0;
};

class App {
 public:
  virtual ~App() = default;
  virtual void update(Context& ctx) = 0;
  // Colour the window is cleared to before ImGui draws: straight RGBA, 0 to 255, gamma space.
  virtual std::array<std::uint8_t, 4> clear_color() const { return {12, 12, 12, 180}; }
};

using AppCreator = std::function<std::unique_ptr<App>(Context&)>;

// ------------------------------------------------------------------------------------------------
// [SECTION] Running

struct Options {
  std::string title = "shell";
  bool fullscreen = false;  // borderless full screen on the window's display
  int width = 1280;         // points, when not full screen
  int height = 720;
  std::optional<int> display;  // open centred on this display; the primary one otherwise
  // Picks the display to open on from those there are (as `displays()` lists them), in place of
  // `display`; none: the primary one. The only way onto another screen of a multi-screen X server.
  std::function<std::optional<int>(const std::vector<Display>&)> choose_display;
  bool resizable = true;
  bool vsync = true;
  // Draw only what changed since the frame on screen (kept in an offscreen canvas), where the
  // GL context allows it; false draws every frame whole.
  bool partial_redraw = true;
  // Screenshots copied on the GPU and read back beside the frame, by a context of their own on the
  // thread that asks for their pixels, where the driver can; false reads them back in the frame.
  bool read_captures_beside = true;
  // With partial redraw: put only what changed on the window, where the driver can tell what its
  // back buffer holds; false copies the whole frame to the window every time.
  bool present_parts = true;
  std::string ini_path;  // where ImGui keeps window positions; empty: nowhere
  // Runs on a thread of its own while the window and its GL context are made: work the app's
  // first frame needs that uses neither (reading its caches). It must not throw; the shell waits
  // for it to end before it makes the toolkit's context, so it may use the toolkit's allocator.
  // It starts once SDL's video is up: SDL's set-up may fork (D-Bus starting its session bus), and
  // a child forked while another thread holds a lock of the allocator never gets it.
  std::function<void()> while_opening;
  // Called once, right after the first frame went on the window, with how frames reach it
  // ("copy_sub_buffer", "buffer_age", "whole" or "direct").
  std::function<void(std::string_view present_mode)> first_present;
  // Called once when the X display `display` has not answered for X_SLOW_NOTICE; the shell waits
  // on until X_ANSWER_LIMIT.
  std::function<void(std::string_view display)> x_display_slow;

  // Tests: stop after this many frames; called before each frame gathers its input (push SDL
  // events here and the frame sees them); a replacement for the input clock.
  std::optional<std::uint64_t> max_frames;
  std::function<void(Context&)> before_frame;
  std::function<double()> clock;
};

// How long the shell waits for an X server to answer a connection before it gives up: Xlib itself
// would wait for ever on one that takes the connection and never answers. A live server on a slow
// or busy machine (a kiosk at boot, a paused server) may take many seconds; after X_SLOW_NOTICE
// the wait is said once through Options::x_display_slow.
inline constexpr std::chrono::milliseconds X_ANSWER_LIMIT{30'000};
inline constexpr std::chrono::milliseconds X_SLOW_NOTICE{5'000};

// The error of `run` when SDL finds no screen to show the window on.
inline constexpr std::string_view NO_DISPLAY_ERROR =
    "no display was found (neither DISPLAY nor WAYLAND_DISPLAY leads to one): start the program on a "
    "display, or under a virtual one with xvfb-run";

// Makes the running loop start a frame soon, as an event would. Any thread may call it; it does
// nothing while no loop runs.
void wake();

// Opens the window, calls `create` once, then runs frames until the window is closed, the app
// asks to close, SIGINT or SIGTERM arrives, or `max_frames` frames have run. Returns normally in
// all those cases; an error when SDL finds no display (unless SDL_VIDEODRIVER names a driver that
// needs none), when the window, the GL context or the renderer cannot be set up, or when `create`
// returns no app. One run at a time, on the main thread.
std::expected<void, std::string> run(const Options& options, const AppCreator& create);

}  // namespace shell
