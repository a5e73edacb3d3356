// The web backend: a canvas over the page's viewport in device pixels, keys and pointer from the
// page, frames on the browser's animation frames. Nothing of the browser leaves web.cpp.
#pragma once

#include <memory>

#include "runtime/platform/platform.h"

namespace runtime {

// Waits until the page knows the canvas' size, then opens the platform on it.
std::unique_ptr<Platform> open_web_platform();
// Tells the page that the program has ended: it leaves full screen and says how to start again.
// `error` is empty for an ordinary end.
void web_program_ended(const std::string& error);
// A line on the browser's console.
void web_console(const std::string& line);

}  // namespace runtime
