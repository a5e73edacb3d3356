// Linux: SDL2 windows, fontconfig and FreeType text.
#include "runtime/platform/native.h"
#include "runtime/platform/sdl.h"
#include "runtime/platform/text_freetype.h"

namespace runtime {

// A Linux program has its terminal's streams already.
void connect_native_console() {}

std::unique_ptr<Platform> open_native_platform(const NativeOptions& options) {
  return open_sdl_platform({options.display, options.program, options.warn});
}

std::vector<DisplayInfo> list_native_displays(const NativeOptions& options) {
  return list_sdl_displays({options.display, options.program, options.warn});
}

std::unique_ptr<TextService> make_native_text(std::function<void(const std::string&)> warn) {
  return std::make_unique<FreeTypeText>(std::move(warn));
}

}  // namespace runtime
