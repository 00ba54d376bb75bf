/*
 * Carries out the requests that need more than an entry in a list, and moves the recorded state
 * from one frame to the next. A test sets the input, runs the application code, reads the lists,
 * runs the deferred work and then calls next_frame.
 */
#include "lib/shell/fake_context.h"

#include <algorithm>

#include "lib/shell/texture_internal.h"

namespace shell {

// An empty handle is returned but not recorded.
TextureHandle FakeContext::load_texture(std::string name, const Image& image, TextureFilter filter) {
  TextureHandle handle = detail::create_cpu_texture(std::move(name), image, filter);
  if (handle) loaded_textures.push_back(handle);
  return handle;
}

// An unknown index changes nothing and leaves no entry in display_moves.
bool FakeContext::move_window_to_display(int display) {
  const auto it = std::find_if(connected_displays.begin(), connected_displays.end(),
                               [&](const Display& d) { return d.index == display; });
  if (it == connected_displays.end()) return false;
  display_moves.push_back(display);
  current_display = display;
  bounds = it->bounds;
  content = Rect{{0, 0}, {static_cast<float>(it->bounds.width), static_cast<float>(it->bounds.height)}};
  return true;
}

void FakeContext::run_font_rebuilds(ImFontAtlas& atlas) {
  // Taken out first, so a rebuild requested by a running one waits for the next call instead of
  // growing the list being walked.
  auto rebuilds = std::move(font_rebuilds);
  font_rebuilds.clear();
  for (auto& rebuild : rebuilds) rebuild(atlas);
}

void FakeContext::run_between_frames_tasks() {
  auto tasks = std::move(between_frames);
  between_frames.clear();
  for (auto& task : tasks) task(*this);
}

std::optional<double> FakeContext::earliest_repaint() const {
  if (repaint_requests.empty()) return std::nullopt;
  return *std::min_element(repaint_requests.begin(), repaint_requests.end());
}

// Font rebuilds, between-frame tasks and loaded textures are kept across frames.
void FakeContext::next_frame(double seconds) {
  frame_events.clear();
  repaint_requests.clear();
  screenshot_requests.clear();
  copied_texts.clear();
  display_moves.clear();
  close_requested = false;
  frame_dt = static_cast<float>(std::max(seconds, 0.0));
  clock += seconds;
  ++frame;
}

}  // namespace shell
