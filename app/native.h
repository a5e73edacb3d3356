// The platform and text service this build runs on for real: SDL2 with fontconfig and FreeType
// on Linux, Win32 with GDI on Windows. One implementation per system (launch_native_*.cpp), the
// only code besides the tests that names a backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "runtime/platform/platform.h"

namespace app {

struct NativeOptions {
  int display = 0;
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
};

// The environment's choice of backend when it names none this system has (a mistyped
// OSTIV_BACKEND), as a line for the user; empty when the choice is one the system can make.
std::string backend_choice_problem();
// Throws runtime::PlatformError with a message for the user when there is no display to open,
// runtime::NoSuchDisplay when the display asked for is not there.
std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options);
// Every display the platform can open, by index; throws PlatformError as above.
std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions& options);
std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn);

}  // namespace app
