// The SDL2 backend (X11, Wayland, or a bare console through KMS). No SDL type leaves sdl.cpp.
//
// What it does:
// - covers one display with a borderless window at the desktop's mode, out of the taskbar, one
//   frame pixel per device pixel (high-DPI output size; mouse positions scaled to it);
// - takes the video driver from the session (WAYLAND_DISPLAY, then DISPLAY, then KMS) or from
//   SDL_VIDEODRIVER (skipping its Wayland driver where the native Wayland backend is built), and
//   with none of them fails with a message instead of running offscreen;
// - presents the compositor's frame as a clear to its background plus its patches from one
//   streaming texture, uploading only what changed; falls back to the software renderer, with one
//   warning, when no accelerated one starts;
// - paces presents by vsync where the display reports a refresh rate and the driver itself waits
//   for it (asked for again after a change of the rate), and otherwise says so (paces_presents()
//   false) so that the runtime's frame clock paces at the display's rate: SDL's emulated vsync,
//   whole milliseconds at the rate the renderer was made at, is never used;
// - delivers key presses and their auto-repeats as Windows virtual-key codes from scancodes (the
//   keypad's digits stay apart from the main keyboard's in every layout) with Shift and Ctrl,
//   mouse moves, the window manager's close and size or display changes (on X11 the covered
//   RandR output's mode, exact refresh rate, rotation and reflection); sets the arrow or
//   crosshair cursor; lists the displays with their native and desktop modes;
// - keeps the display from blanking: SDL's screensaver suspension always, and on X11 the server's
//   screensaver and DPMS suspended (keeps_awake() true only there, once the server has it).
// What it does not:
// - key releases, mouse buttons and wheel, text input, touch;
// - span displays, switch the display's mode, or follow a display plugged in after start;
// - draw text: the FreeType service beside it does (text_freetype.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime {

struct SdlOptions {
  int display = 0;      // index of the display to cover
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
  // Whether SDL's own Wayland driver may be tried; off where a native Wayland backend goes first.
  bool wayland = true;
  // Whether SDL_VIDEODRIVER may name a driver that shows nothing (dummy, offscreen): only for a
  // test of the present path, which reads the frames the dummy driver saves.
  bool unseen_drivers = false;
};

// Opens a borderless window covering the display at its native resolution. Throws
// PlatformError with a message for the user when no display can be opened.
std::unique_ptr<Platform> open_sdl_platform(const SdlOptions& options);
// The displays SDL sees; throws PlatformError as open_sdl_platform does when there is none.
std::vector<DisplayInfo> list_sdl_displays(const SdlOptions& options);

}  // namespace runtime
