// A library with thread-local variables, loaded by the thread-locals probe: each thread that calls
// `hold` gets its own block of them, made by the dynamic loader at that first use.
#include <cstdlib>

namespace {
struct Slot {
  void* held;
  char more[16];
};
thread_local Slot slot;
}  // namespace

// Keeps 1000 bytes reachable only from this thread's block; gives the block's address.
extern "C" void* halvoro_probe_hold() {
  slot.held = std::malloc(1000);
  return &slot;
}
