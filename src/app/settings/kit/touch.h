#pragma once
// Touch gestures of the settings windows, as phones and tablets have them, in one place for every
// kit widget. A press is held undecided until the pointer moves more than `TOUCH_SLOP` points:
// - mostly vertically: it becomes a scroll of the innermost scrollable area under the press (a
//   page, a child area, an open drop-down list), whatever widget it started on; that widget lets
//   go without a click or a change;
// - mostly horizontally: a slider, a drag field or a text field keeps it (the value follows the
//   drag, text is selected); any other widget lets go without a click;
// - released within the slop: a tap, as Dear ImGui has it (a button clicks, a slider takes the
//   tapped value).
// Number fields work on a copy while the press is undecided (`held_value`), so the draft sees no
// change until the gesture is a horizontal drag or a tap. The wheel, the keyboard and the scroll
// bars work as before; a press on a scroll bar or a window's resize grip is left to Dear ImGui.
//
// `TouchFrame` runs once per frame around the settings window; the kit's widgets ask the rest.

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace halvoro::app::settings::kit {

// How far a press may move, in points, and still be a tap.
inline constexpr float TOUCH_SLOP = 8.0f;

// Where this frame's primary press and release happened, as the window's events tell it. Dear
// ImGui knows only where the pointer was when the frame began, after every move that came with
// the press or before the release in the same (slow) frame.
struct FramePointer {
  std::optional<ImVec2> pressed_at;
  std::optional<ImVec2> released_at;
};

// Around one frame of the settings window titled `window` (construct before its Begin, destroy
// after its End): decides the gesture from this frame's pointer and scrolls. A scroll keeps the
// content under the finger: its travel counts from where the finger came down.
class TouchFrame {
 public:
  explicit TouchFrame(std::string_view window, FramePointer pointer = {});
  ~TouchFrame();
  TouchFrame(const TouchFrame&) = delete;
  TouchFrame& operator=(const TouchFrame&) = delete;
};

// True while the press on widget `id` is undecided (the widget must not change the draft yet).
bool touch_holds(ImGuiID id);

// A number field's copy while the press on it is undecided: `value` (of `size` bytes, at most 16)
// is replaced by the held copy when there is one for `id`. Call before drawing the field.
void load_held_value(ImGuiID id, void* value, std::size_t size);
// After drawing it: keeps `value` as the held copy while the press is undecided (true: do not
// write it to the draft), else forgets any copy (false: write it).
bool keep_held_value(ImGuiID id, const void* value, std::size_t size);

// Says that the active widget `id` takes horizontal drags (sliders, drag and text fields).
void accept_horizontal_drag(ImGuiID id);

// A widget that Dear ImGui lets act on the press itself (a section header pressed on its arrow):
// `touch_defers` is true while the press is undecided, and the widget then undoes what it did and
// waits; `touch_tapped` is true in the frame that press ends as a tap, when the widget acts. A
// press that moves beyond the slop or scrolls so never acts at all.
bool touch_defers(ImGuiID id);
bool touch_tapped(ImGuiID id);

// Forgets any gesture (a new ImGui context in tests).
void reset_touch();

}  // namespace halvoro::app::settings::kit
