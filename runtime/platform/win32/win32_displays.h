// The monitors as the Win32 backend counts them, and their modes in device pixels.
#pragma once

#include "runtime/system/win32_api.h"

#include <vector>

#include "runtime/platform/platform.h"

namespace runtime::win32 {

// Device pixels whatever the display scaling: the manifest asks for per-monitor awareness; this
// covers a copy run without it.
void become_dpi_aware();
// Display 0 is the primary monitor; the others follow in the system's order.
std::vector<HMONITOR> monitors_in_order();
// The mode the monitor is set to now; zeros when the system does not say.
DisplayMode desktop_mode_of(const wchar_t* device);
// How the monitor's desktop is turned on its panel; Windows mirrors none.
Orientation orientation_of(const wchar_t* device);
// A panel's largest mode, the one it shows pixel for pixel.
DisplayMode native_mode_of(const wchar_t* device);

}  // namespace runtime::win32
