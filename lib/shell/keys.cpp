/*
 * Translates keys between SDL keycodes and the shell's Key, in both directions. Letters, digits
 * and function keys are converted by their offset within a run, and the rest are looked up in one
 * shared table. A key found in neither comes back as unknown.
 */
#include "lib/shell/keys.h"

#include <array>
#include <utility>

namespace shell::detail {
namespace {

// Enter is listed twice and the first match wins: both Return and keypad Enter read as Key::enter,
// while Key::enter goes back to SDLK_RETURN. Keep the Return entry first.
constexpr std::array<std::pair<Key, SDL_Keycode>, 22> NAMED_KEYS{{
    {Key::escape, SDLK_ESCAPE},     {Key::enter, SDLK_RETURN},       {Key::tab, SDLK_TAB},
    {Key::backspace, SDLK_BACKSPACE}, {Key::space, SDLK_SPACE},      {Key::insert, SDLK_INSERT},
    {Key::delete_, SDLK_DELETE},    {Key::home, SDLK_HOME},          {Key::end, SDLK_END},
    {Key::page_up, SDLK_PAGEUP},    {Key::page_down, SDLK_PAGEDOWN}, {Key::left, SDLK_LEFT},
    {Key::right, SDLK_RIGHT},       {Key::up, SDLK_UP},              {Key::down, SDLK_DOWN},
    {Key::comma, SDLK_COMMA},       {Key::period, SDLK_PERIOD},      {Key::minus, SDLK_MINUS},
    {Key::equals, SDLK_EQUALS},     {Key::slash, SDLK_SLASH},        {Key::enter, SDLK_KP_ENTER},
    {Key::unknown, SDLK_UNKNOWN},
}};

}  // namespace

Key key_from_sdl(SDL_Keycode keycode) {
  // Relies on Key listing a to z without gaps and in order, as SDL does: SDLK_c is 2 past SDLK_a,
  // giving Key::a + 2. The digit and function key runs need the same.
  if (keycode >= SDLK_a && keycode <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (keycode - SDLK_a));
  if (keycode >= SDLK_0 && keycode <= SDLK_9) {
    return static_cast<Key>(static_cast<int>(Key::num0) + (keycode - SDLK_0));
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
    return static_cast<Key>(static_cast<int>(Key::f1) + (keycode - SDLK_F1));
  }
  for (const auto& [key, sdl] : NAMED_KEYS) {
    if (sdl == keycode) return key;
  }
  return Key::unknown;
}

SDL_Keycode sdl_from_key(Key key) {
  const int k = static_cast<int>(key);
  if (key >= Key::a && key <= Key::z) return SDLK_a + (k - static_cast<int>(Key::a));
  if (key >= Key::num0 && key <= Key::num9) return SDLK_0 + (k - static_cast<int>(Key::num0));
  if (key >= Key::f1 && key <= Key::f12) return SDLK_F1 + (k - static_cast<int>(Key::f1));
  for (const auto& [named, sdl] : NAMED_KEYS) {
    if (named == key) return sdl;
  }
  return SDLK_UNKNOWN;
}

}  // namespace shell::detail
