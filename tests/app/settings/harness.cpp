/*
 * Runs Dear ImGui with no window or GPU, so that a test can act as the user and read back what was
 * drawn. Input calls write to ImGui's IO or hold shell events, and nothing reacts until frame()
 * runs the draw callback between NewFrame and Render. The registry is installed just around that
 * callback, and lookups then read its records. Clicks and drags are sequences of such frames, so
 * each state reaches ImGui by itself.
 */
#include "app/settings/harness.h"

#include <utility>

#include <gtest/gtest.h>

namespace halvoro::testing {

using app::settings::kit::WidgetRecord;

SettingsHarness::SettingsHarness(ImVec2 display) {
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);  // CreateContext switches only when no context is current
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = display;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // An identity key map lets press_key index KeysDown with the ImGuiKey itself.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which NewFrame requires; the pixels themselves go
  // unused.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  ctx.content = shell::Rect{{0, 0}, {display.x, display.y}};
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

SettingsHarness::~SettingsHarness() {
  app::settings::kit::install_registry(nullptr);
  ImGui::DestroyContext(imgui_);
}

void SettingsHarness::frame() {
  ImGui::SetCurrentContext(imgui_);
  if (drawn_) ctx.next_frame();
  // The exchange empties the queue, so reported events reach one frame.
  if (!next_events_.empty()) ctx.frame_events = std::exchange(next_events_, {});
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  registry_.begin_frame();
  app::settings::kit::install_registry(&registry_);
  if (draw_) draw_();
  app::settings::kit::install_registry(nullptr);
  ImGui::Render();
  drawn_ = true;
  // Released after Render, so this frame saw the key down and the next sees it up.
  if (pressed_key_ >= 0) {
    io.KeysDown[pressed_key_] = false;
    pressed_key_ = -1;
  }
  io.MouseWheel = 0;
}

void SettingsHarness::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

const WidgetRecord* SettingsHarness::find(std::string_view path_or_label) const { return registry_.find(path_or_label); }

bool SettingsHarness::click(std::string_view path_or_label) {
  if (!drawn_) frame();
  const WidgetRecord* w = find(path_or_label);
  if (w == nullptr) {
    ADD_FAILURE() << "no widget \"" << path_or_label << "\" in the last frame";
    return false;
  }
  if (!w->visible) {
    ADD_FAILURE() << "widget \"" << path_or_label << "\" is clipped away";
    return false;
  }
  click_at(ImVec2(w->rect.center_x(), w->rect.center_y()));
  return true;
}

void SettingsHarness::click_at(ImVec2 pos) {
  move_to(pos);
  frame();
  mouse_down(true);
  frame();
  mouse_down(false);
  frame();
}

void SettingsHarness::move_to(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
void SettingsHarness::mouse_down(bool down) { ImGui::GetIO().MouseDown[0] = down; }

void SettingsHarness::drag(ImVec2 from, ImVec2 to, int steps) {
  move_to(from);
  frame();
  mouse_down(true);
  frame();
  // Starts at 1 and ends exactly on `to`: four steps give t = 0.25, 0.5, 0.75, 1.
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    move_to(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    frame();
  }
  mouse_down(false);
  frame();
}

void SettingsHarness::type(std::string_view utf8) {
  ImGui::SetCurrentContext(imgui_);
  ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
}

void SettingsHarness::press_key(ImGuiKey key) {
  ImGui::GetIO().KeysDown[key] = true;
  pressed_key_ = key;
}

void SettingsHarness::wheel(float lines) { ImGui::GetIO().MouseWheel = lines; }

}  // namespace halvoro::testing
