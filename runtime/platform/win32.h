// The native Windows backend: a borderless popup over one monitor, drawn through GDI. No Windows
// type leaves win32.cpp.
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
