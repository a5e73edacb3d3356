// Keys read through xkbcommon to Windows virtual-key codes: the one rule set of the backends that
// read keys so (Wayland, KMS).
#pragma once

#include <xkbcommon/xkbcommon.h>

namespace runtime::xkb {

// The code of the key `key` (an xkb keycode: evdev code + 8) in the state's layout and
// modifiers; 0 for a key with no code.
int virtual_key(xkb_state* state, xkb_keycode_t key);

}  // namespace runtime::xkb
