// Shell-internal: key translation between SDL and shell::Key.
#pragma once

#include <SDL.h>

#include "lib/shell/shell.h"

namespace shell::detail {

Key key_from_sdl(SDL_Keycode keycode);
SDL_Keycode sdl_from_key(Key key);

}  // namespace shell::detail
