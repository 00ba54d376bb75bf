// A Context without a window, for testing application logic headless: the test sets the frame's
// input and reads back what the application asked for. Textures get unique ids but no GPU memory.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "lib/shell/shell.h"

namespace shell {

class FakeContext final : public Context {
 public:
  // This frame's input (set by the test).
  std::vector<Event> frame_events;
  Modifiers held_modifiers;
  float frame_dt = 1.0f / 60.0f;
  double clock = 0.0;
  Rect content{{0, 0}, {1280, 720}};
  float scale = 1.0f;
  std::uint64_t frame = 0;
  std::vector<Display> connected_displays{{0, "primary", {0, 0, 1280, 720}}};
  std::optional<int> current_display = 0;
  PixelRect bounds{0, 0, 1280, 720};
  bool is_fullscreen = false;
  FrameStats stats;  // what frame_stats() answers

  // What the application asked for.
  std::vector<double> repaint_requests;  // seconds, in order
  std::vector<std::any> screenshot_requests;
  std::vector<std::function<void(ImFontAtlas&)>> font_rebuilds;
  std::vector<std::function<void(Context&)>> between_frames;
  std::vector<std::string> copied_texts;
  std::vector<TextureHandle> loaded_textures;
  std::vector<int> display_moves;
  bool close_requested = false;

  std::span<const Event> events() const override { return frame_events; }
  Modifiers modifiers() const override { return held_modifiers; }
  float dt() const override { return frame_dt; }
  double time() const override { return clock; }
  Rect content_rect() const override { return content; }
  float pixels_per_point() const override { return scale; }
  std::uint64_t frame_index() const override { return frame; }
  FrameStats frame_stats() const override { return stats; }
  void request_repaint_after(double seconds) override { repaint_requests.push_back(seconds); }
  void request_screenshot(std::any user_data = {}) override { screenshot_requests.push_back(std::move(user_data)); }
  void request_font_rebuild(std::function<void(ImFontAtlas&)> rebuild) override {
    font_rebuilds.push_back(std::move(rebuild));
  }
  void run_between_frames(std::function<void(Context&)> task) override { between_frames.push_back(std::move(task)); }
  void copy_text(std::string text) override { copied_texts.push_back(std::move(text)); }
  void request_close() override { close_requested = true; }
  TextureHandle load_texture(std::string name, const Image& image, TextureFilter filter) override;
  std::optional<int> window_display() const override { return current_display; }
  PixelRect window_bounds() const override { return bounds; }
  bool fullscreen() const override { return is_fullscreen; }
  bool move_window_to_display(int display) override;

  // Runs and forgets the recorded font rebuilds, as the shell would between frames.
  void run_font_rebuilds(ImFontAtlas& atlas);
  // Runs and forgets the recorded between-frame tasks.
  void run_between_frames_tasks();
  // The earliest repaint asked for since the last clear, if any.
  std::optional<double> earliest_repaint() const;
  // Starts the next frame: clears the recorded requests and the input, advances the clock.
  void next_frame(double seconds = 1.0 / 60.0);
};

}  // namespace shell
