// A library the whole-program tests and the measuring scripts preload into the board to record,
// from inside the process but outside its frame loop, each time pixels go to the X server: every
// image put (the copies of part of a frame and the whole-frame swaps of Mesa's software path end
// in one), every swap and every flush the program itself asks for, each stamped with
// CLOCK_MONOTONIC when it starts and ends, and the calling thread's CPU time; and each time the
// main thread starts and ends waiting for its next frame, with its CPU time (the CPU between the
// end of one wait and the start of the next is the work of one frame, or of the few run without a
// wait between them). One line per call is appended to the file named by HALVORO_PRESENT_LOG:
//   put <start ns> <end ns> <x> <y> <width> <height>
//   swap <start ns> <end ns> <thread cpu ns> <1 on the main thread, else 0>
//   flush <start ns> <end ns> <thread cpu ns> <1 on the main thread, else 0>
//   wait <ns> <main thread cpu ns>
//   wake <ns> <main thread cpu ns>
// Only the calls are timed; the program's own functions are called unchanged.

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
std::int64_t now_ns() { return ns(CLOCK_MONOTONIC); }
std::int64_t thread_cpu_ns() { return ns(CLOCK_THREAD_CPUTIME_ID); }

bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("HALVORO_PRESENT_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

// One write per line: lines of several threads never mix.
void write_line(const char* line, int n) {
  const int fd = log_fd();
  if (fd >= 0 && n > 0) [[maybe_unused]] auto written = ::write(fd, line, static_cast<std::size_t>(n));
}

void record_put(std::int64_t start, std::int64_t end, int x, int y, int w, int h) {
  char line[160];
  write_line(line, std::snprintf(line, sizeof line, "put %lld %lld %d %d %d %d\n", static_cast<long long>(start),
                                 static_cast<long long>(end), x, y, w, h));
}

void record(const char* kind, std::int64_t start, std::int64_t end) {
  char line[160];
  write_line(line, std::snprintf(line, sizeof line, "%s %lld %lld %lld %d\n", kind, static_cast<long long>(start),
                                 static_cast<long long>(end), static_cast<long long>(thread_cpu_ns()),
                                 on_main_thread() ? 1 : 0));
}

void record_wait(const char* kind) {
  char line[96];
  write_line(line, std::snprintf(line, sizeof line, "%s %lld %lld\n", kind, static_cast<long long>(now_ns()),
                                 static_cast<long long>(thread_cpu_ns())));
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  using Fn = int (*)(SDL_Event*, int);
  static const Fn real = next<Fn>("SDL_WaitEventTimeout");
  const bool main = on_main_thread();
  if (main) record_wait("wait");
  const int result = real(event, timeout);
  if (main) record_wait("wake");
  return result;
}

int SDL_WaitEvent(SDL_Event* event) {
  using Fn = int (*)(SDL_Event*);
  static const Fn real = next<Fn>("SDL_WaitEvent");
  const bool main = on_main_thread();
  if (main) record_wait("wait");
  const int result = real(event);
  if (main) record_wait("wake");
  return result;
}

Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dst_x,
                  int dst_y, unsigned int width, unsigned int height, Bool send_event) {
  using Fn = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);
  static const Fn real = next<Fn>("XShmPutImage");
  const std::int64_t start = now_ns();
  const Bool result = real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
  record_put(start, now_ns(), dst_x, dst_y, static_cast<int>(width), static_cast<int>(height));
  return result;
}

int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dst_x, int dst_y,
              unsigned int width, unsigned int height) {
  using Fn = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
  static const Fn real = next<Fn>("XPutImage");
  const std::int64_t start = now_ns();
  const int result = real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height);
  record_put(start, now_ns(), dst_x, dst_y, static_cast<int>(width), static_cast<int>(height));
  return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  using Fn = void (*)(SDL_Window*);
  static const Fn real = next<Fn>("SDL_GL_SwapWindow");
  const std::int64_t start = now_ns();
  real(window);
  record("swap", start, now_ns());
}

void glFlush() {
  using Fn = void (*)();
  static const Fn real = next<Fn>("glFlush");
  const std::int64_t start = now_ns();
  real();
  record("flush", start, now_ns());
}

}  // extern "C"
