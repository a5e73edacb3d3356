// The native Wayland backend (wayland-client, xkbcommon, shared-memory buffers). No Wayland or
// xkbcommon type leaves runtime/platform/wayland/.
//
// What it does:
// - covers one output with a full-screen xdg-shell window, one frame pixel per device pixel at
//   every output scale, integer or fractional, whole logical size or not: a buffer of the device
//   pixels the compositor draws the window on, shown through wp_viewporter at the logical size
//   the compositor gives; the scale comes from wp_fractional_scale_v1 where offered, else from
//   zxdg_output_v1's logical size (the plainest scale that makes it from the mode), else from
//   wl_output's integer scale, and stays the one of the output the window is full screen on
//   where outputs overlap;
// - reports what the compositor shows (shown()): the device pixels covered, fewer than the
//   output's where the compositor cut the logical size short, scaled where only an integer
//   buffer scale is possible, and the other outputs the window also shows on at another scale,
//   which the runtime's scale check names (never a silently scaled or cropped screen);
// - names the window by its desktop entry's id (app_id);
// - runs on a compositor without a seat (no input at all), and ends on SIGINT, SIGTERM and SIGHUP
//   as on a close request;
// - delivers key presses as Windows virtual-key codes from xkbcommon keysyms: letters follow the
//   layout, the main keyboard's digits and the keypad's keep their place; held keys repeat at the
//   compositor's rate and delay (wl_keyboard.repeat_info); Shift and Ctrl; the pointer as the
//   device pixel under its hotspot, entering the window counting as a move; the arrow or
//   crosshair cursor from the cursor theme;
// - presents the compositor's frame into shared-memory buffers, copying only what changed since
//   a buffer last held a frame, and damaging only what changed; where the compositor renders
//   on a GPU (it takes dma-bufs), a frame of one colour (the ramps' steps) goes as a small
//   buffer that wp_viewporter stretches over the window by a power of two, at a cost that does
//   not grow with the panel (OSTIV_WAYLAND_STRETCH=always or never decides instead); a present
//   waits for the frame callback of the one before, so frames follow the compositor's refresh;
// - reports wp_presentation feedback (when each frame reached the screen, or that it never did)
//   for the frame timing report;
// - lists the outputs (name, description, mode in device pixels, scale) and opens any of them;
// - tells a change of the covered output's mode, refresh rate, transform or scale once the
//   compositor has described it, and the covered output's removal (its global gone), so that the
//   runtime follows the one and ends on the other;
// - keeps the compositor from blanking, dimming or locking through an idle inhibitor on the
//   window's surface, and says so in one line where the compositor offers none.
// - tells when full screen is refused (a compositor rule), taken away or given back, by the
//   toplevel's fullscreen state, and a lost connection to the compositor, which fails the run.
// What it does not:
// - key releases, mouse buttons and wheel, text input, touch, window decorations;
// - switch an output's mode, span outputs, or follow an output plugged in after start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime {

struct WaylandOptions {
  int display = 0;      // index of the output to cover
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
};

// Connects to the compositor WAYLAND_DISPLAY names and opens the window. Throws PlatformError
// with a message for the user when there is no compositor or it lacks what a window needs.
std::unique_ptr<Platform> open_wayland_platform(const WaylandOptions& options);
// The compositor's outputs; throws PlatformError as open_wayland_platform does.
std::vector<DisplayInfo> list_wayland_displays(const WaylandOptions& options);

}  // namespace runtime
