#pragma once
// The window a test opens: its own title and size, and a frame limit so that a stuck test ends.

#include <cstdint>
#include <string>
#include <utility>

#include "lib/shell/shell.h"

namespace halvoro::testing {

// No vsync (frames run as fast as they draw); closed after `max_frames` frames whatever the test did.
inline shell::Options test_window(std::string title, int width, int height, std::uint64_t max_frames) {
  shell::Options options;
  options.title = std::move(title);
  options.width = width;
  options.height = height;
  options.vsync = false;
  options.max_frames = max_frames;
  return options;
}

}  // namespace halvoro::testing
