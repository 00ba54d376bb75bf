// Synthetic input for tests: pushes SDL events that the shell feeds exactly like real ones. Call
// while the shell runs (from Options::before_frame or from an update); events pushed during frame N
// reach frame N + 1. A press and its release pushed together arrive in consecutive frames.
#pragma once

#include <string_view>

#include "lib/shell/shell.h"

namespace shell::inject {

bool pointer_move(Vec2 pos);
bool pointer_button(Vec2 pos, PointerButton button, bool pressed);
// Move, press and release at `pos`.
bool click(Vec2 pos, PointerButton button = PointerButton::primary);
bool key(Key key, bool pressed, Modifiers modifiers = {});
// Press and release, with the modifier keys held around it.
bool key_tap(Key key, Modifiers modifiers = {});
bool text(std::string_view utf8);
bool wheel(Vec2 delta);
// A finger event at `normalized` (0 to 1 across and down the window), as a touch screen sends it.
// SDL's own touch-to-pointer translation does not apply to pushed events: this is a touch only.
bool touch(Vec2 normalized, TouchPhase phase, std::int64_t finger = 0);
bool quit();

}  // namespace shell::inject
