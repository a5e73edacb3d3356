// Console keys to Windows virtual-key codes: the kernel's key positions (evdev codes) and the
// keysym the console's layout gives each position, as Windows itself assigns codes.
#pragma once

#include <cstdint>

namespace runtime::kms {

// `code` is the evdev key code (KEY_*); `keysym` is the xkbcommon keysym the layout puts on that
// key at its first level, 0 when it gives none. 0 when the key has no virtual-key code.
int to_virtual_key(int code, std::uint32_t keysym);

}  // namespace runtime::kms
