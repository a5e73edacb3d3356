// Linux: SDL2 windows, fontconfig and FreeType text.
#include "app/native.h"
#include "runtime/platform/sdl/sdl.h"
#include "runtime/platform/text/text_freetype.h"

namespace app {

// Binds the native entry points to SDL2 and FreeType: both display functions pass the same three
// options on to the SDL backend, and the warning callback moves into a new text service that the
// caller owns.
std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options) {
  return runtime::open_sdl_platform({options.display, options.program, options.warn});
}

std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions& options) {
  return runtime::list_sdl_displays({options.display, options.program, options.warn});
}

std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn) {
  return std::make_unique<runtime::FreeTypeText>(std::move(warn));
}

}  // namespace app
