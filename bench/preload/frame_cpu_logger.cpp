// Preloaded into the board by scripts/measure-screenshot-cpu: records, from outside the frame loop,
// the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) each time the loop starts and ends waiting
// for its next frame, and each time pixels go to the X server. The CPU between the end of one wait
// and the start of the next is the work of one frame (or of the few frames run without a wait
// between them). One line per call is appended to the file named by HALVORO_FRAME_CPU_LOG:
//   wait <monotonic ns> <main-thread CPU ns>     the loop starts waiting
//   wake <monotonic ns> <main-thread CPU ns>     the wait ended
//   put <monotonic ns at its end>                an image put or a swap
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

bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("HALVORO_FRAME_CPU_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

void record(const char* kind, bool with_cpu) {
  const int fd = log_fd();
  if (fd < 0) return;
  char line[96];
  const int n = with_cpu ? std::snprintf(line, sizeof line, "%s %lld %lld\n", kind, static_cast<long long>(ns(CLOCK_MONOTONIC)),
                                         static_cast<long long>(ns(CLOCK_THREAD_CPUTIME_ID)))
                         : std::snprintf(line, sizeof line, "%s %lld\n", kind, static_cast<long long>(ns(CLOCK_MONOTONIC)));
  if (n > 0) [[maybe_unused]] auto written = ::write(fd, line, static_cast<std::size_t>(n));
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
  if (main) record("wait", true);
  const int result = real(event, timeout);
  if (main) record("wake", true);
  return result;
}

int SDL_WaitEvent(SDL_Event* event) {
  using Fn = int (*)(SDL_Event*);
  static const Fn real = next<Fn>("SDL_WaitEvent");
  const bool main = on_main_thread();
  if (main) record("wait", true);
  const int result = real(event);
  if (main) record("wake", true);
  return result;
}

Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dst_x,
                  int dst_y, unsigned int width, unsigned int height, Bool send_event) {
  using Fn = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);
  static const Fn real = next<Fn>("XShmPutImage");
  const Bool result = real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
  record("put", false);
  return result;
}

int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int src_x, int src_y, int dst_x, int dst_y,
              unsigned int width, unsigned int height) {
  using Fn = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
  static const Fn real = next<Fn>("XPutImage");
  const int result = real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height);
  record("put", false);
  return result;
}

}  // extern "C"
