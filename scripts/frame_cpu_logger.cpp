// Preloaded into the board by scripts/measure-font-handover: each time a frame is presented (the
// whole-frame swap, or the flush that follows a frame's copies to the window; the measured boards
// run a ticker, so every frame is) one line with the monotonic time and the calling thread's CPU
// time, appended to the file named by HALVORO_FRAME_LOG:
//   present <monotonic ns> <thread cpu ns>
// The difference of two lines' CPU is what the frames' thread spent on one frame.
//   g++ -O2 -shared -fPIC -o frame_cpu_logger.so scripts/frame_cpu_logger.cpp -ldl

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct SDL_Window;

namespace {

std::int64_t ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("HALVORO_FRAME_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

void record() {
  const int fd = log_fd();
  if (fd < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "present %lld %lld\n", static_cast<long long>(ns(CLOCK_MONOTONIC)),
                              static_cast<long long>(ns(CLOCK_THREAD_CPUTIME_ID)));
  if (n > 0) [[maybe_unused]] auto written = ::write(fd, line, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" {

void SDL_GL_SwapWindow(SDL_Window* window) {
  using Fn = void (*)(SDL_Window*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  real(window);
  record();
}

void glFlush() {
  using Fn = void (*)();
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glFlush"));
  real();
  record();
}

}  // extern "C"
