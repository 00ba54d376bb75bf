/*
 * Builds SDL events from the shell's own types and pushes them onto SDL's queue, where the event
 * loop picks them up like device input. The functions fill in the fields that ShellCore::feed
 * reads and go through push, whose result they hand back. Calls that push several events stop at
 * the first one refused. Order matters, because feed takes events in sequence and holds back a
 * release that falls in the frame of its press.
 */
#include "lib/shell/inject.h"

#include <SDL.h>

#include <cstring>

#include "lib/shell/keys.h"

namespace shell::inject {
namespace {

bool push(SDL_Event& event) {
  event.common.timestamp = SDL_GetTicks();
  // SDL_PushEvent gives 1 when queued, 0 when an event filter dropped it and a negative number on
  // error, so a filtered event counts as failure.
  return SDL_PushEvent(&event) == 1;
}

Uint8 sdl_button(PointerButton button) {
  switch (button) {
    case PointerButton::primary: return SDL_BUTTON_LEFT;
    case PointerButton::secondary: return SDL_BUTTON_RIGHT;
    case PointerButton::middle: return SDL_BUTTON_MIDDLE;
    case PointerButton::extra1: return SDL_BUTTON_X1;
    case PointerButton::extra2: return SDL_BUTTON_X2;
  }
  return SDL_BUTTON_LEFT;
}

Uint16 sdl_mod(Modifiers m) {
  Uint16 mod = KMOD_NONE;
  if (m.ctrl) mod |= KMOD_LCTRL;
  if (m.shift) mod |= KMOD_LSHIFT;
  if (m.alt) mod |= KMOD_LALT;
  if (m.command) mod |= KMOD_LGUI;
  return mod;
}

bool raw_key(SDL_Keycode keycode, bool pressed, Uint16 mod) {
  SDL_Event event{};
  event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = keycode;
  // Both codes are needed: feed tracks held keys by scancode and names the key from the keycode.
  event.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
  event.key.keysym.mod = mod;
  return push(event);
}

}  // namespace

bool pointer_move(Vec2 pos) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  // The cast drops the fraction, so 10.9 becomes 10.
  event.motion.x = static_cast<Sint32>(pos.x);
  event.motion.y = static_cast<Sint32>(pos.y);
  return push(event);
}

bool pointer_button(Vec2 pos, PointerButton button, bool pressed) {
  SDL_Event event{};
  event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = sdl_button(button);
  event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = static_cast<Sint32>(pos.x);
  event.button.y = static_cast<Sint32>(pos.y);
  return push(event);
}

bool click(Vec2 pos, PointerButton button) {
  // The move goes first so that the pointer is at `pos` before the button changes.
  return pointer_move(pos) && pointer_button(pos, button, true) && pointer_button(pos, button, false);
}

bool key(Key key, bool pressed, Modifiers modifiers) {
  return raw_key(detail::sdl_from_key(key), pressed, sdl_mod(modifiers));
}

// Feed works out modifiers from the keys held down, not from the event's mask, so the modifier
// keys are pressed for real. Ctrl+C pushes Ctrl down, C down, C up, Ctrl up. Feed defers C up to
// the next frame, and Ctrl up waits behind it, so C is seen with Ctrl held.
bool key_tap(Key k, Modifiers modifiers) {
  const Uint16 mod = sdl_mod(modifiers);
  const std::pair<bool, SDL_Keycode> held[] = {
      {modifiers.ctrl, SDLK_LCTRL}, {modifiers.shift, SDLK_LSHIFT}, {modifiers.alt, SDLK_LALT},
      {modifiers.command, SDLK_LGUI}};
  bool ok = true;
  for (const auto& [on, code] : held) {
    if (on) ok = ok && raw_key(code, true, mod);
  }
  ok = ok && raw_key(detail::sdl_from_key(k), true, mod) && raw_key(detail::sdl_from_key(k), false, mod);
  for (const auto& [on, code] : held) {
    if (on) ok = ok && raw_key(code, false, KMOD_NONE);
  }
  return ok;
}

bool text(std::string_view utf8) {
  // SDL carries at most 31 bytes per event; split on character boundaries.
  constexpr std::size_t max_bytes = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
  while (!utf8.empty()) {
    std::size_t n = std::min(utf8.size(), max_bytes);
    while (n < utf8.size() && n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    // Reached when the leading bytes are all continuation bytes, which is not valid UTF-8. Going
    // on would remove nothing and loop for ever. Valid text of 20 two-byte characters is cut at 30
    // bytes, then 10.
    if (n == 0) return false;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::memcpy(event.text.text, utf8.data(), n);
    event.text.text[n] = '\0';
    if (!push(event)) return false;
    utf8.remove_prefix(n);
  }
  return true;
}

bool wheel(Vec2 delta) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  // The whole-number fields lose fractions (0.5 becomes 0). Feed reads the precise fields below,
  // which keep them.
  event.wheel.x = static_cast<Sint32>(delta.x);
  event.wheel.y = static_cast<Sint32>(delta.y);
  event.wheel.preciseX = delta.x;
  event.wheel.preciseY = delta.y;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return push(event);
}

bool touch(Vec2 normalized, TouchPhase phase, std::int64_t finger) {
  SDL_Event event{};
  // Any phase other than start or end is sent as motion.
  event.type = phase == TouchPhase::start ? SDL_FINGERDOWN : phase == TouchPhase::end ? SDL_FINGERUP : SDL_FINGERMOTION;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = static_cast<SDL_FingerID>(finger);
  // Left as fractions, since feed scales them by the content area's size.
  event.tfinger.x = normalized.x;
  event.tfinger.y = normalized.y;
  event.tfinger.pressure = phase == TouchPhase::end ? 0.0f : 1.0f;
  return push(event);
}

bool quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return push(event);
}

}  // namespace shell::inject
