// Windows: the Win32 backend and GDI text; messages reach the user through the console the
// program was started from, else the debugger's output and, for a failed start, a message box.
#include "app/native.h"
#include "runtime/platform/win32/gdi_text.h"
#include "runtime/platform/win32/win32.h"
#include "runtime/system/console.h"

namespace app {

// Windows has one backend, and nothing in the environment chooses it.
std::string backend_choice_problem() { return {}; }

std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options) {
  try {
    return runtime::open_win32_platform(
        {options.display, options.program,
         runtime::reachable_warnings(options.warn, options.program)});
  } catch (const runtime::PlatformError& e) {
    runtime::show_start_error(options.program + ": " + e.what());
    throw;
  }
}

std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions&) {
  return runtime::list_win32_displays();
}

std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn) {
  return std::make_unique<runtime::GdiText>(
      runtime::reachable_warnings(std::move(warn), runtime::executable_name()));
}

}  // namespace app
