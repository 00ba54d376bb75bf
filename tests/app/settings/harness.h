#pragma once
// A headless settings UI for tests: a Dear ImGui context without a GPU, the fake shell context, the
// kit's widget registry, and input injected into ImGui (pointer moves and clicks, typed text, keys).
//
//   SettingsHarness h;
//   h.set_draw([&] { app::settings_window(h.ctx, editor, testing, std::nullopt, pending); });
//   h.frame();                         // draws once; h.find("SAVE & APPLY") is then this frame's
//   h.click("SAVE & APPLY");           // hover, press, release: three frames
//
// Widgets are found by id path (or its tail after a "/") or by visible label.

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shell/fake_context.h"
#include "src/app/settings/kit/registry.h"
#include "src/config/app_config.h"

namespace halvoro::testing {

// The defaults of a board that has finished its first-run wizard.
inline config::AppConfig onboarded_config() {
  auto c = config::AppConfig::defaults();
  c.onboarding_completed = true;
  return c;
}

class SettingsHarness {
 public:
  explicit SettingsHarness(ImVec2 display = ImVec2(1280, 720));
  ~SettingsHarness();
  SettingsHarness(const SettingsHarness&) = delete;
  SettingsHarness& operator=(const SettingsHarness&) = delete;

  // What every frame draws, between ImGui's NewFrame and Render.
  void set_draw(std::function<void()> draw) { draw_ = std::move(draw); }

  // One frame with the input set so far; keys pressed for it are released afterwards.
  void frame();
  void frames(int count);

  // The widgets of the last frame.
  const app::settings::kit::WidgetRegistry& registry() const { return registry_; }
  const app::settings::kit::WidgetRecord* find(std::string_view path_or_label) const;
  bool has_label(std::string_view label) const { return registry_.by_label(label) != nullptr; }

  // Input. `click` finds the widget in the last frame (drawing one first when none was drawn),
  // fails the test when it is missing or clipped away, and runs three frames (hover, press,
  // release); it returns whether the widget was found.
  bool click(std::string_view path_or_label);
  void click_at(ImVec2 pos);
  void move_to(ImVec2 pos);
  void mouse_down(bool down);
  void drag(ImVec2 from, ImVec2 to, int steps = 4);
  // Typed text for the next frame, and a key pressed for the next frame only.
  void type(std::string_view utf8);
  void press_key(ImGuiKey key);
  void wheel(float lines);
  // What the shell reports with the next frame (a press where the finger came down, when ImGui's
  // pointer has moved on in the same frame).
  void report_events(std::vector<shell::Event> events) { next_events_ = std::move(events); }

  shell::FakeContext ctx;

 private:
  ImGuiContext* imgui_;
  app::settings::kit::WidgetRegistry registry_;
  std::function<void()> draw_;
  bool drawn_ = false;
  int pressed_key_ = -1;
  std::vector<shell::Event> next_events_;
};

}  // namespace halvoro::testing
