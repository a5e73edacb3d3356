// SDL key events to Windows virtual-key codes: letters by the keyboard layout, the rest by key
// position.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace runtime {

// `sc` is where the key is, `sym` what the layout puts on it (SDL_Event's keysym). Returns 0 for
// keys that have no virtual-key code.
int to_virtual_key(SDL_Scancode sc, SDL_Keycode sym);

}  // namespace runtime
