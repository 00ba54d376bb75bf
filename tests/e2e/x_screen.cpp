/*
 * Reads pixels and window positions from an X server over client connections of its own, moves a
 * pointer through XTest, and runs a private Xvfb. The capture functions open a connection, pick a
 * rectangle of the root window and pass it to read_root, which turns the server's pixel format
 * into RGBA. Windows are matched to a process by their _NET_WM_PID property. Each path that
 * connects first installs the same process-wide Xlib error handler, so a window that goes away
 * mid-query shows up as a failed call rather than an exit.
 */
#include "tests/e2e/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace halvoro::e2e {
namespace {

// A window may vanish between listing and asking about it; Xlib's default handler would end the
// test process for that.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

std::expected<DisplayPtr, std::string> open_display() {
  XSetErrorHandler(ignore_x_error);
  DisplayPtr display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    return std::unexpected(std::string("cannot open X display ") + (name ? name : "(DISPLAY unset)"));
  }
  return display;
}

// The 8-bit value of the channel under `mask` in an X pixel.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

std::expected<shell::Image, std::string> read_root(Display* display, const ScreenArea& area) {
  // XDestroyImage is a macro, not a function that could be the deleter.
  auto destroy = [](XImage* image) { XDestroyImage(image); };
  std::unique_ptr<XImage, decltype(destroy)> ximage(
      XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                static_cast<unsigned>(area.height), AllPlanes, ZPixmap),
      destroy);
  if (!ximage) return std::unexpected(std::string("XGetImage of the root window failed"));

  shell::Image image;
  image.width = ximage->width;
  image.height = ximage->height;
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // XGetPixel deals with the image's byte order and bits per pixel, so only the channel masks
      // matter here. Alpha is set to 255 because the root window's pixels are taken as opaque.
      const unsigned long pixel = XGetPixel(ximage.get(), x, y);
      image.set_pixel(x, y, {channel(pixel, ximage->red_mask), channel(pixel, ximage->green_mask),
                             channel(pixel, ximage->blue_mask), 255});
    }
  }
  return image;
}

std::optional<unsigned long> window_pid(Display* display, Window window) {
  // With only-if-exists set to True, None means no client has ever named this atom on the server,
  // so no window can carry the property.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> pid;
  // The length of 1 counts 32-bit units. A property of another type still returns Success but with
  // no items, hence the checks on type, format and count.
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1 && data != nullptr) {
    // Xlib hands back format 32 data as an array of long, even where long is 64 bits, so the read
    // must use unsigned long and not a 32-bit type.
    pid = *reinterpret_cast<unsigned long*>(data);
  }
  // Xlib may allocate the buffer even when the property was not usable, so it is freed outside the
  // check above.
  if (data) XFree(data);
  return pid;
}

// The comparisons are strict, so windows that merely touch do not overlap: one spanning x 0 to 100
// and one starting at x 100 give 100 < 100, which is false.
bool overlaps(const ScreenArea& a, const ScreenArea& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

ScreenSession::ScreenSession() {
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(nullptr);
}

ScreenSession::~ScreenSession() {
  if (display_) XCloseDisplay(display_);
}

std::expected<shell::Image, std::string> capture_window_of(pid_t pid, ScreenArea* where) {
  auto display = open_display();
  if (!display) return std::unexpected(display.error());
  Display* d = display->get();
  const Window root = DefaultRootWindow(d);

  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root_return, &parent_return, &children, &count)) {
    return std::unexpected(std::string("cannot list the top-level windows"));
  }
  // Bottom to top, as the server stacks them.
  struct Shown {
    ScreenArea area;
    bool ours = false;
    std::optional<unsigned long> owner;
  };
  std::vector<Shown> shown;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    const auto owner = window_pid(d, children[i]);
    // The owner is kept for foreign windows too, because the error text below lists every shown
    // window with its pid. The position is relative to the parent, here the root, so it is already
    // in screen pixels.
    shown.push_back({{attributes.x, attributes.y, attributes.width, attributes.height},
                     owner && *owner == static_cast<unsigned long>(pid), owner});
  }
  if (children) XFree(children);

  // This finds the lowest shown window of the process in stacking order. Another window of the
  // same process lying over it counts as covering it, like any other.
  const auto ours = std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.ours; });
  if (ours == shown.end()) {
    std::string listed;
    for (const Shown& s : shown) {
      listed += " [" + (s.owner ? "pid " + std::to_string(*s.owner) : std::string("no pid")) + " " +
                std::to_string(s.area.width) + "x" + std::to_string(s.area.height) + "+" + std::to_string(s.area.x) +
                "+" + std::to_string(s.area.y) + "]";
    }
    return std::unexpected("no shown window of process " + std::to_string(pid) + "; shown:" +
                           (listed.empty() ? std::string(" none") : listed));
  }
  // Only windows later in the list can hide this one, so those below it are not looked at.
  for (auto above = ours + 1; above != shown.end(); ++above) {
    if (overlaps(above->area, ours->area)) return std::unexpected(std::string("the program's window is covered"));
  }

  const int screen_width = DisplayWidth(d, DefaultScreen(d));
  const int screen_height = DisplayHeight(d, DefaultScreen(d));
  ScreenArea area;
  // Clips to the screen, as XGetImage fails for a rectangle reaching outside the root. A 100 wide
  // window at x -20 becomes x 0, width 80; one starting right of the screen gets a negative width
  // and is refused.
  area.x = std::max(ours->area.x, 0);
  area.y = std::max(ours->area.y, 0);
  area.width = std::min(ours->area.x + ours->area.width, screen_width) - area.x;
  area.height = std::min(ours->area.y + ours->area.height, screen_height) - area.y;
  if (area.width <= 0 || area.height <= 0) return std::unexpected(std::string("the program's window is off the screen"));
  // Written once the checks have passed but before the pixels are read, so it can be set even when
  // the read then fails.
  if (where) *where = area;
  return read_root(d, area);
}

std::expected<shell::Image, std::string> capture_screen() {
  auto display = open_display();
  if (!display) return std::unexpected(display.error());
  Display* d = display->get();
  const int screen = DefaultScreen(d);
  return read_root(d, {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
}

XPointer::XPointer() {
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  // Without the XTest extension the connection is dropped, which makes open() false and turns move
  // and button into no-ops.
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XPointer::~XPointer() {
  if (display_) XCloseDisplay(display_);
}

void XPointer::move(int x, int y) {
  if (!display_) return;
  // Screen -1 means the screen the pointer is currently on. The flush is needed because Xlib would
  // otherwise hold the request in its buffer, as nothing here waits for a reply.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XFlush(display_);
}

void XPointer::button(bool down) {
  if (!display_) return;
  XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
  XFlush(display_);
}

OwnScreen::OwnScreen(int width, int height) : OwnScreen(std::vector<Size>{{width, height}}) {}

OwnScreen::OwnScreen(const std::vector<Size>& screens) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  // The server picks a free display and writes its number to the pipe once it takes clients.
  std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    args.insert(args.end(), {"-screen", std::to_string(i),
                             std::to_string(screens[i].width) + "x" + std::to_string(screens[i].height) + "x24"});
  }
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so this runs only after args has stopped growing.
  // Building it before the fork leaves the child nothing to do but close, exec or exit.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // The parent must give up its write end, or read would never report end of file when the server
  // dies early.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    error_ = "fork failed";
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Generous: the server starts in well under a second on an idle machine.
  for (int waited = 0; waited < 60 && number.find('\n') == std::string::npos; ++waited) {
    // A poll without data uses up one of the 60 rounds of at most a second each, which bounds the
    // wait. The number may arrive in pieces, so reading goes on until the newline.
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    error_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

// Allows about 5 seconds (100 waits of 50 ms) for a normal exit, then kills. Each path reaps the
// child, including a server that never reported its number, since pid_ stays set then.
OwnScreen::~OwnScreen() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(50'000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

std::optional<ScreenArea> window_on_screen(pid_t pid, const std::string& display_name, int screen) {
  XSetErrorHandler(ignore_x_error);
  DisplayPtr display(XOpenDisplay(display_name.c_str()), XCloseDisplay);
  // The count is checked first because RootWindow indexes Xlib's screen array without a bounds
  // check.
  if (!display || screen >= ScreenCount(display.get())) return std::nullopt;
  Display* d = display.get();
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, RootWindow(d, screen), &root_return, &parent_return, &children, &count)) return std::nullopt;
  std::optional<ScreenArea> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // An empty optional is unequal to any number, so windows without a pid are skipped as well.
    if (window_pid(d, children[i]) != static_cast<unsigned long>(pid)) continue;
    found = ScreenArea{attributes.x, attributes.y, attributes.width, attributes.height};
  }
  if (children) XFree(children);
  return found;
}

// Compares red, green and blue only, with the tolerance inclusive: at tolerance 5, a channel of
// 105 matches 100 and 106 does not. One matching pixel in four gives 0.25.
double colour_share(const shell::Image& image, Rgb colour, int tolerance) {
  if (!image.valid()) return 0.0;
  std::size_t matching = 0;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    if (std::abs(int(image.rgba[i]) - int(colour[0])) <= tolerance &&
        std::abs(int(image.rgba[i + 1]) - int(colour[1])) <= tolerance &&
        std::abs(int(image.rgba[i + 2]) - int(colour[2])) <= tolerance) {
      ++matching;
    }
  }
  return static_cast<double>(matching) / static_cast<double>(image.rgba.size() / 4);
}

}  // namespace halvoro::e2e
