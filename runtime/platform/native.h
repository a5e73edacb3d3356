// The platform and text service this build runs on for real: SDL2 with fontconfig and FreeType
// on Linux, Win32 with GDI on Windows. Programs reach them only through runtime::launch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/text.h"

namespace runtime {

struct NativeOptions {
  int display = 0;
  std::string program;  // for messages
  std::function<void(const std::string&)> warn;
};

// Called first, before anything is printed: gives stdout and stderr the console the program was
// started from where the system does not (a windowed Windows program); does nothing elsewhere.
void connect_native_console();
// Throws PlatformError with a message for the user when there is no display to open.
std::unique_ptr<Platform> open_native_platform(const NativeOptions& options);
// Every display the platform can open, by index; throws PlatformError as above.
std::vector<DisplayInfo> list_native_displays(const NativeOptions& options);
std::unique_ptr<TextService> make_native_text(std::function<void(const std::string&)> warn);
// The decimal separator of the user's number format; "." when the system names none.
std::string native_decimal_separator();

}  // namespace runtime
