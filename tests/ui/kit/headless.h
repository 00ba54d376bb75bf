#pragma once
// A Dear ImGui context without a GPU: the atlas is baked in memory, frames run NewFrame to Render.

#include <imgui.h>

#include "src/ui/kit/ui.h"

namespace halvoro::ui::kit::testing {

class HeadlessImGui {
 public:
  explicit HeadlessImGui(Vec2 display = {1280, 720}) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(display.x, display.y);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
  }
  ~HeadlessImGui() { ImGui::DestroyContext(ctx_); }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // Bakes what the kit asks for, then a frame of `draw`; returns the frame's draw data.
  template <class F>
  ImDrawData* frame(Context& kit, F&& draw) {
    kit.prepare_fonts();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGui::NewFrame();
    kit.begin_frame();
    draw();
    kit.end_frame();
    ImGui::Render();
    return ImGui::GetDrawData();
  }

 private:
  ImGuiContext* ctx_;
};

}  // namespace halvoro::ui::kit::testing
