// A program the sanitizer build's tests run. It loads the library named by its first argument, and
// one of its threads gets its block of that library's thread-local variables 16 bytes past a page
// and holds memory only from there; it says whether the block landed there, and ends while that
// thread still runs. With "leak" as its second argument it also loses 77 bytes.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Hold = void* (*)();
Hold hold = nullptr;

// The size of the library's block: the allocator gives chunks of one size from one run of memory,
// one after the other, so the next chunk's place follows from the last two.
constexpr std::size_t BLOCK = 24;
constexpr std::size_t TRIES = 20000;
void* kept[TRIES];
std::atomic<int> placed{-1};
void* volatile lost = nullptr;

void* run(void*) {
  std::uintptr_t before = 0, last = 0;
  for (std::size_t i = 0; i < TRIES; ++i) {
    kept[i] = std::malloc(BLOCK);
    const auto at = reinterpret_cast<std::uintptr_t>(kept[i]);
    const bool even = i >= 2 && at - last == last - before;
    before = last;
    last = at;
    if (even && (at + (at - before)) % 4096 == 16) break;
  }
  const auto block = reinterpret_cast<std::uintptr_t>(hold());
  placed = block % 4096 == 16 ? 1 : 0;
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thread_locals_probe LIBRARY [leak]\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  hold = reinterpret_cast<Hold>(dlsym(library, "halvoro_probe_hold"));
  if (hold == nullptr) return 2;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, run, nullptr) != 0) return 2;
  while (placed < 0) usleep(1000);
  std::printf("block %s\n", placed == 1 ? "16 bytes past a page" : "elsewhere");
  std::fflush(stdout);
  if (argc > 2 && std::strcmp(argv[2], "leak") == 0) {
    lost = std::malloc(77);
    lost = nullptr;
  }
  return 0;
}
