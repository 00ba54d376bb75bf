#pragma once
// Screenshots of what a viewer sees of a program's window on the X screen the tests run on, taken
// from outside the program under test.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/shell/image.h"

struct _XDisplay;  // Xlib's Display, kept out of the tests' namespace

namespace halvoro::e2e {

// A connection to $DISPLAY held open for a test's duration. An X server without clients resets,
// and a program connecting during the reset finds no server (the toolkit then falls back to a video
// driver that shows nothing); a desktop always has clients, so the test keeps one too.
class ScreenSession {
 public:
  ScreenSession();
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  bool open() const { return display_ != nullptr; }

 private:
  ::_XDisplay* display_ = nullptr;
};

// Where a top-level window sits on the screen.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The screen's pixels inside the shown top-level window of process `pid` (found by _NET_WM_PID),
// with `area` set to where it is. Refused while the window is missing, unmapped, off the screen, or
// partly covered by another shown window, so the pixels are the program's own.
std::expected<shell::Image, std::string> capture_window_of(pid_t pid, ScreenArea* area = nullptr);

// The whole root window of $DISPLAY, for the record when something went wrong.
std::expected<shell::Image, std::string> capture_screen();

using Rgb = std::array<std::uint8_t, 3>;

// A pointer on $DISPLAY driven through the X server's test extension, as a mouse (or a touch screen
// the server turns into pointer events) drives it: the program under test gets ordinary input.
class XPointer {
 public:
  XPointer();
  ~XPointer();
  XPointer(const XPointer&) = delete;
  XPointer& operator=(const XPointer&) = delete;
  bool open() const { return display_ != nullptr; }

  // Screen pixels; each call is sent at once.
  void move(int x, int y);
  void button(bool down);

 private:
  ::_XDisplay* display_ = nullptr;
};

// An X server of its own size for one test (Xvfb), so a program full screen on it has that size.
// The server ends with the object.
class OwnScreen {
 public:
  OwnScreen(int width, int height);
  // A server of several screens, each a desktop of its own (no Xinerama), in this order.
  struct Size {
    int width = 0, height = 0;
  };
  explicit OwnScreen(const std::vector<Size>& screens);
  ~OwnScreen();
  OwnScreen(const OwnScreen&) = delete;
  OwnScreen& operator=(const OwnScreen&) = delete;
  // ":N", or empty when the server did not start (then `error()` says why).
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string error_;
};

// Where the shown top-level window of process `pid` sits on screen `screen` of the X display
// `display_name`; none while it has none shown there.
std::optional<ScreenArea> window_on_screen(pid_t pid, const std::string& display_name, int screen);

// The share (0 to 1) of the image's pixels within `tolerance` of `colour` in each channel.
double colour_share(const shell::Image& image, Rgb colour, int tolerance);

}  // namespace halvoro::e2e
