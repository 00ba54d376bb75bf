#pragma once
// What the present logger (tests/e2e_programs/present_logger.cpp), preloaded into the real board,
// wrote: the frames put on the X server, each with the main thread's CPU spent on it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace halvoro::e2e {

// Now on the clock the logger stamps its lines with (CLOCK_MONOTONIC, std::chrono::steady_clock's).
inline std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Put {
  std::int64_t start = 0, end = 0;
};
struct Frame {
  std::vector<Put> puts;
  std::int64_t cpu = -1;  // the main thread's CPU spent on it; -1 for the first frame of the log
  std::int64_t presented() const { return puts.back().end; }
  std::int64_t spread() const { return puts.back().end - puts.front().start; }
};

// The frames of the log, in order; a flush or swap with no put before it ends no frame, and one
// of another thread (a screenshot's reader) none either.
inline std::vector<Frame> frames_of(const std::filesystem::path& log) {
  std::vector<Frame> frames;
  Frame open;
  std::optional<std::int64_t> last_cpu;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    Put p;
    fields >> kind >> p.start >> p.end;
    if (kind == "put") open.puts.push_back(p);
    std::int64_t cpu = 0;
    int main_thread = 0;
    if ((kind == "flush" || kind == "swap") && (fields >> cpu >> main_thread) && main_thread == 1 && !open.puts.empty()) {
      if (last_cpu) open.cpu = cpu - *last_cpu;
      last_cpu = cpu;
      frames.push_back(std::exchange(open, {}));
    }
  }
  return frames;
}

// The two largest frames' main-thread CPU in a stretch.
struct Work {
  std::size_t frames = 0;
  std::int64_t largest = 0, second = 0;
};
inline Work work_in(const std::vector<Frame>& frames, std::int64_t from, std::int64_t to) {
  Work w;
  for (const Frame& f : frames) {
    if (f.cpu < 0 || f.presented() < from || f.presented() > to) continue;
    ++w.frames;
    if (f.cpu > w.largest) w.second = std::exchange(w.largest, f.cpu);
    else w.second = std::max(w.second, f.cpu);
  }
  return w;
}
inline std::ostream& operator<<(std::ostream& out, const Work& w) {
  return out << w.frames << " frames, the largest two of the main thread's CPU " << w.largest / 1'000'000.0
             << " ms and " << w.second / 1'000'000.0 << " ms";
}

// A bound on the main thread's CPU for this build: the sanitizer build's own code runs about three
// times slower.
inline constexpr std::int64_t cpu_bound_ns(std::int64_t release_ms, std::int64_t sanitizer_ms) {
#if defined(__SANITIZE_ADDRESS__)
  (void)release_ms;
  return sanitizer_ms * 1'000'000;
#else
  (void)sanitizer_ms;
  return release_ms * 1'000'000;
#endif
}

// The sanitizer's runtime must come first in a sanitized program's LD_PRELOAD: it is the one this
// test runs with, if any.
inline std::string sanitizer_runtime() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto at = line.find('/');
    if (at != std::string::npos && line.find("libasan.so") != std::string::npos) return line.substr(at);
  }
  return "";
}

// The LD_PRELOAD that puts the logger into a board started by this test program.
inline std::string present_logger_preload() {
  const std::string runtime = sanitizer_runtime();
  return (runtime.empty() ? "" : runtime + ":") + HALVORO_PRESENT_LOGGER;
}

}  // namespace halvoro::e2e
