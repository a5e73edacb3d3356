// Console keys to Windows virtual-key codes: the kernel's key positions (evdev codes) and the
// keysym the console's layout gives each position, as Windows itself assigns codes.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "runtime/platform/platform.h"

namespace runtime::kms {

// `code` is the evdev key code (KEY_*); `keysym` is the xkbcommon keysym the layout puts on that
// key at its first level, 0 when it gives none. 0 when the key has no virtual-key code.
int to_virtual_key(int code, std::uint32_t keysym);

// What a console's terminal sends for keys, as key presses: Esc alone, the arrows' escape
// sequences, letters (Shift for capitals), digits, Space and Enter; anything else is skipped.
// For a program that has no keyboard device of its own to read.
void terminal_keys(std::string_view bytes, std::deque<Event>& out);

}  // namespace runtime::kms
