#include "src/app/settings/kit/touch.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace halvoro::app::settings::kit {

namespace {

enum class Phase {
  idle,
  undecided,    // pressed, within the slop
  scrolling,    // moved mostly vertically: scrolls `target`
  horizontal,   // moved mostly horizontally on a widget that takes it
  cancelled,    // moved on a widget that takes no drag: nothing until the release
  passthrough,  // a scroll bar or resize grip: Dear ImGui's own
};

constexpr std::size_t HELD_BYTES = 16;

// The one gesture of the settings windows; a press starts it, the release ends it.
struct TouchGesture {
  ImGuiContext* context = nullptr;
  int frame = -1;
  Phase phase = Phase::idle;
  bool press_frame = false;
  bool release_frame = false;
  ImVec2 start;
  ImGuiID root = 0;            // the settings window
  ImGuiID pressed_window = 0;  // the window under the press
  ImGuiID target = 0;          // the window the scroll moves; 0: none can scroll
  float start_scroll = 0;
  ImGuiID horizontal_ok = 0;  // the active widget takes horizontal drags
  ImGuiID waiting = 0;        // a widget that would have acted on the press: acts on a tap
  bool tapped = false;        // released within the slop (the release frame only)
  ImGuiID held_id = 0;        // the number field whose copy is held
  std::size_t held_size = 0;
  alignas(16) unsigned char held[HELD_BYTES]{};
};

thread_local TouchGesture gesture;

// The id the gesture holds active while it scrolls or cancels, so no widget under the moving
// pointer reacts (hover, a second activation).
ImGuiID gesture_id() { return ImHashStr("##settings_touch_gesture"); }

void forget_held() {
  gesture.held_id = 0;
  gesture.held_size = 0;
}

// The innermost window at or above `w` that can scroll vertically, within one top-level window
// (an open list scrolls itself, never the page under it).
ImGuiWindow* scroll_target(ImGuiWindow* w) {
  while (w != nullptr) {
    if (w->ScrollMax.y > 0.0f) return w;
    if (!(w->Flags & ImGuiWindowFlags_ChildWindow)) return nullptr;
    w = w->ParentWindow;
  }
  return nullptr;
}

// Takes the press from every widget: the active one lets go and nothing else can take it.
void hold_pointer(ImGuiWindow* root) {
  ImGui::ClearActiveID();
  ImGui::SetActiveID(gesture_id(), root);
}

// Ids Dear ImGui keeps for its own drags: scroll bars of the pressed window and its parents, and
// the settings window's resize grips and borders.
bool own_drag_of_imgui(ImGuiID active, ImGuiWindow* pressed, ImGuiWindow* root) {
  if (active == 0) return false;
  for (ImGuiWindow* w = pressed; w != nullptr; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
    if (active == ImGui::GetWindowScrollbarID(w, ImGuiAxis_Y) || active == ImGui::GetWindowScrollbarID(w, ImGuiAxis_X))
      return true;
  if (root != nullptr) {
    for (int n = 0; n < 4; ++n)
      if (active == ImGui::GetWindowResizeCornerID(root, n)) return true;
    for (ImGuiDir dir : {ImGuiDir_Left, ImGuiDir_Right, ImGuiDir_Up, ImGuiDir_Down})
      if (active == ImGui::GetWindowResizeBorderID(root, dir)) return true;
  }
  return false;
}

}  // namespace

void reset_touch() { gesture = TouchGesture{}; }

namespace {

// On a scroll bar of `w` or a window above it, near the settings window's edges (its resize
// borders) or in one of its corners (the resize grips): where a press is Dear ImGui's own drag.
bool on_own_drag_area(ImVec2 at, ImGuiWindow* w, ImGuiWindow* root) {
  if (!root->InnerClipRect.Contains(at)) return true;
  const float grip = std::max(GImGui->FontSize * 1.35f, root->WindowRounding + 1.0f + GImGui->FontSize * 0.2f);
  const ImRect outer = root->Rect();
  const bool near_x = at.x < outer.Min.x + grip || at.x > outer.Max.x - grip;
  const bool near_y = at.y < outer.Min.y + grip || at.y > outer.Max.y - grip;
  if (near_x && near_y) return true;
  for (; w != nullptr; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr) {
    if (w->ScrollbarY && ImGui::GetWindowScrollbarRect(w, ImGuiAxis_Y).Contains(at)) return true;
    if (w->ScrollbarX && ImGui::GetWindowScrollbarRect(w, ImGuiAxis_X).Contains(at)) return true;
  }
  return false;
}

// The front-most window under `at` that takes the pointer, as Dear ImGui finds the hovered one.
ImGuiWindow* window_at(ImVec2 at) {
  ImGuiContext& g = *GImGui;
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    ImGuiWindow* w = g.Windows[i];
    if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (w->OuterRectClipped.Contains(at)) return w;
  }
  return nullptr;
}

// The scroll that keeps the content under the finger at `pointer`.
void scroll_to_finger(ImVec2 pointer) {
  if (gesture.target == 0) return;
  if (ImGuiWindow* target = ImGui::FindWindowByID(gesture.target)) {
    const float y = gesture.start_scroll + (gesture.start.y - pointer.y);
    ImGui::SetScrollY(target, std::clamp(y, 0.0f, std::max(0.0f, target->ScrollMax.y)));
  }
}

bool beyond_slop(ImVec2 pointer) {
  const float dx = pointer.x - gesture.start.x, dy = pointer.y - gesture.start.y;
  return dx * dx + dy * dy > TOUCH_SLOP * TOUCH_SLOP;
}
bool mostly_vertical(ImVec2 pointer) {
  return std::abs(pointer.y - gesture.start.y) > std::abs(pointer.x - gesture.start.x);
}

void start_scrolling(ImGuiWindow* root) {
  gesture.phase = Phase::scrolling;
  forget_held();
  hold_pointer(root);
}

}  // namespace

TouchFrame::TouchFrame(std::string_view window, FramePointer pointer) {
  ImGuiContext& g = *GImGui;
  if (gesture.context != &g || g.FrameCount < gesture.frame) {
    reset_touch();
    gesture.context = &g;
  }
  gesture.frame = g.FrameCount;
  gesture.press_frame = false;
  gesture.release_frame = false;
  const ImGuiIO& io = g.IO;
  const std::string title(window);
  ImGuiWindow* root = ImGui::FindWindowByName(title.c_str());

  if (io.MouseClicked[0]) {
    reset_touch();
    gesture.context = &g;
    gesture.frame = g.FrameCount;
    // Where the finger came down, even when moves came in the same frame (Dear ImGui's click
    // position and hovered window are where the pointer was when the frame began).
    const ImVec2 start = pointer.pressed_at.value_or(io.MouseClickedPos[0]);
    ImGuiWindow* hovered = pointer.pressed_at ? window_at(start) : g.HoveredWindow;
    if (root == nullptr || hovered == nullptr || !(hovered == root || ImGui::IsWindowChildOf(hovered, root, true)))
      return;
    gesture.phase = Phase::undecided;
    gesture.press_frame = true;
    gesture.start = start;
    gesture.root = root->ID;
    gesture.pressed_window = hovered->ID;
    if (ImGuiWindow* target = scroll_target(hovered)) {
      gesture.target = target->ID;
      gesture.start_scroll = target->Scroll.y;
    }
    // A press that came with moves far enough up or down scrolls at once, so the page keeps up
    // with the finger from this frame on. Which widget takes a sideways drag is known only once
    // the widgets have drawn, so that waits for the next frame.
    if (beyond_slop(io.MousePos) && mostly_vertical(io.MousePos) && !on_own_drag_area(gesture.start, hovered, root)) {
      start_scrolling(root);
      ImGui::KeepAliveID(gesture_id());
      scroll_to_finger(io.MousePos);
    }
    return;
  }
  if (gesture.phase == Phase::idle) return;
  if (!io.MouseDown[0]) {
    // Released. The scroll follows the finger to where it let go, also when the last moves came
    // with the release; a press that moved beyond the slop only now is a flick, not a tap.
    const ImVec2 last = pointer.released_at.value_or(io.MousePos);
    if (gesture.phase == Phase::undecided && beyond_slop(last)) {
      if (mostly_vertical(last)) gesture.phase = Phase::scrolling;
      else if (g.ActiveId == 0 || g.ActiveId != gesture.horizontal_ok) gesture.phase = Phase::cancelled;
      if (gesture.phase != Phase::undecided) {
        forget_held();
        ImGui::ClearActiveID();  // the pressed widget lets go without a click
      }
    }
    gesture.tapped = gesture.phase == Phase::undecided;
    if (gesture.phase == Phase::scrolling) scroll_to_finger(last);
    // A held number field takes its copy in this frame (a tap on a slider's track).
    if (g.ActiveId == gesture_id()) ImGui::ClearActiveID();
    gesture.phase = Phase::idle;
    gesture.release_frame = true;
    return;
  }
  if (gesture.phase == Phase::undecided && beyond_slop(io.MousePos)) {
    if (mostly_vertical(io.MousePos)) {
      start_scrolling(root);
    } else if (g.ActiveId != 0 && g.ActiveId == gesture.horizontal_ok) {
      gesture.phase = Phase::horizontal;
    } else {
      gesture.phase = Phase::cancelled;
      forget_held();
      hold_pointer(root);
    }
  }
  if ((gesture.phase == Phase::scrolling || gesture.phase == Phase::cancelled) && g.ActiveId == gesture_id())
    ImGui::KeepAliveID(gesture_id());
  if (gesture.phase == Phase::scrolling) scroll_to_finger(io.MousePos);
}

TouchFrame::~TouchFrame() {
  if (gesture.release_frame) {
    forget_held();
    gesture.waiting = 0;
    gesture.tapped = false;
  }
  if (!gesture.press_frame || gesture.phase != Phase::undecided) return;
  ImGuiContext& g = *GImGui;
  ImGuiWindow* pressed = ImGui::FindWindowByID(gesture.pressed_window);
  if (own_drag_of_imgui(g.ActiveId, pressed, ImGui::FindWindowByID(gesture.root))) {
    gesture.phase = Phase::passthrough;
    forget_held();
  }
}

namespace {
// The gesture belongs to this frame of this context (a window drawn without a TouchFrame holds
// nothing).
bool current() { return gesture.context == GImGui && gesture.frame == GImGui->FrameCount; }
}  // namespace

bool touch_holds(ImGuiID id) {
  return current() && gesture.phase == Phase::undecided && id != 0 && GImGui->ActiveId == id;
}

void load_held_value(ImGuiID id, void* value, std::size_t size) {
  if (current() && id != 0 && gesture.held_id == id && gesture.held_size == size && size <= HELD_BYTES)
    std::memcpy(value, gesture.held, size);
}

bool keep_held_value(ImGuiID id, const void* value, std::size_t size) {
  if (size <= HELD_BYTES && touch_holds(id)) {
    gesture.held_id = id;
    gesture.held_size = size;
    std::memcpy(gesture.held, value, size);
    return true;
  }
  if (gesture.held_id == id) forget_held();
  return false;
}

void accept_horizontal_drag(ImGuiID id) {
  if (current() && gesture.phase == Phase::undecided && id != 0 && GImGui->ActiveId == id) gesture.horizontal_ok = id;
}

bool touch_defers(ImGuiID id) {
  if (!current() || gesture.phase != Phase::undecided || id == 0) return false;
  gesture.waiting = id;
  return true;
}

bool touch_tapped(ImGuiID id) {
  return current() && gesture.release_frame && gesture.tapped && id != 0 && gesture.waiting == id;
}

}  // namespace halvoro::app::settings::kit
