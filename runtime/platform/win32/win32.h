// The native Windows backend: a borderless popup over one monitor, drawn through GDI. No Windows
// type leaves the backend's folder.
//
// What it does:
// - covers one monitor (0 the primary, the others in the system's order) with a WS_POPUP tool
//   window out of the taskbar, in device pixels whatever the display scaling (per-monitor DPI
//   aware, with fallbacks for older Windows 10 builds); follows mode and scale changes of that
//   monitor, found again by its device name and each change told once, and tells its loss;
// - presents the compositor's frame through a DIB section, blitting only the changed rectangles
//   and repainting from it on WM_PAINT; paces by DWM composition where DwmFlush waits, and
//   otherwise leaves pacing to the runtime's frame clock on a high-resolution waitable timer;
// - delivers WM_KEYDOWN and WM_SYSKEYDOWN virtual-key codes as they come (auto-repeats included)
//   with Shift and Ctrl, mouse moves, and as a close: WM_CLOSE (Alt+F4), the end of the session
//   and Ctrl+C, Ctrl+Break or closing the console it was started from; sets the arrow or
//   crosshair cursor; lists the monitors with their native and desktop modes;
// - keeps the display on and the system awake while it runs (the thread's execution state),
//   saying so in one line where Windows refuses.
// What it does not:
// - key releases, mouse buttons and wheel, text input or IME, touch;
// - span monitors, switch a monitor's mode, or use the GPU beyond what GDI and DWM do;
// - draw text: the GDI service beside it does (gdi_text.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime {

struct Win32Options {
  int display = 0;      // index of the monitor to cover; 0 is the primary one
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
};

// Opens a window covering the monitor at its native resolution, in device pixels whatever the
// scaling set in Windows. Throws PlatformError with a message for the user when it cannot.
std::unique_ptr<Platform> open_win32_platform(const Win32Options& options);
// The monitors, in the order open_win32_platform counts them: the primary one first.
std::vector<DisplayInfo> list_win32_displays();

}  // namespace runtime
