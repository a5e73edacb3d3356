// The SDL2 backend (X11, Wayland, or a bare console through KMS). No SDL type leaves sdl.cpp.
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
};

// Opens a borderless window covering the display at its native resolution. Throws
// PlatformError with a message for the user when no display can be opened.
std::unique_ptr<Platform> open_sdl_platform(const SdlOptions& options);
// The displays SDL sees; throws PlatformError as open_sdl_platform does when there is none.
std::vector<DisplayInfo> list_sdl_displays(const SdlOptions& options);

}  // namespace runtime
