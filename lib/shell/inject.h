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
bool quit();

}  // namespace shell::inject
