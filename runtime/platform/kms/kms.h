// The KMS backend: a bare Linux console with a KMS display and no display server, no GPU driver
// needed. No DRM, evdev or xkbcommon type leaves runtime/platform/kms/.
//
// What it does:
// - takes DRM master on the connector's card and shows the connector's preferred (native) mode,
//   one frame pixel per device pixel, from two CPU-written dumb buffers; each present rewrites
//   in the back buffer only what changed since that buffer was last shown, then page-flips and
//   waits for the flip's completion event;
// - reports the flips' completion times (the display controller's vblank timestamps, where the
//   driver has vertical blanking interrupts) as the times frames were shown, and says presents
//   wait for the display only on such drivers;
// - puts the virtual console in graphics mode with its keyboard off (KD_GRAPHICS, K_OFF), so
//   neither the console's text nor typed keys get in; gives the CRTC, the console's mode and its
//   keyboard mode back on every way out: End, SIGINT, SIGTERM, SIGHUP (read through a signalfd
//   as close requests), an error, a crash and every other signal that ends a program (from their
//   handlers). Programs on several displays share the console and its keyboard (nothing is
//   grabbed); the last to end gives it back. A console left in graphics mode with the keyboard
//   off (a program killed outright) gets text mode and a working keyboard back, never that state;
// - without a keyboard device it can read, leaves the console's keyboard on and reads Esc,
//   arrows, letters and digits from the console's terminal instead;
// - reads keys from the kernel's evdev keyboards through xkbcommon in the layout of
//   /etc/default/keyboard, held keys repeating at the kernel's rate, as virtual-key codes with
//   Shift and Ctrl; the mouse (relative or absolute evdev pointers) and touchscreens (single-touch,
//   and multi-touch by the first finger) in screen pixels;
// - lists the connected connectors of every card, the console's card (the boot VGA device)
//   first (name, preferred mode, refresh rate, current mode); tells the shown connector
//   unplugged (kernel hotplug events) or its device gone as a lost display.
// What it does not:
// - atomic modesetting (the legacy calls, which drivers map onto atomic), GPU rendering, planes,
//   a hardware cursor or any pointer image (the crosshair itself shows where the mouse is);
// - switch virtual consoles (the console's keyboard is off) or follow a keyboard plugged in later;
// - change a mode, rotate, or follow a display plugged in after start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime {

struct KmsOptions {
  int display = 0;      // index among the connected connectors
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
  // The variable that asked for the console ("OSTIV_BACKEND=kms"), or empty where the session
  // has no display server: the message for a missing device says which.
  std::string chosen_by;
};

// Throws PlatformError with one line for the user when no display can be shown (no KMS device,
// no permission, another program holding the display).
std::unique_ptr<Platform> open_kms_platform(const KmsOptions& options);
std::vector<DisplayInfo> list_kms_displays(const KmsOptions& options);

}  // namespace runtime
