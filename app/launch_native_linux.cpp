// Linux: SDL2 windows in a desktop session, the KMS backend on a bare console, fontconfig and
// FreeType text.
#include <cstdlib>
#include <cstring>

#include "app/native.h"
#include "runtime/platform/sdl/sdl.h"
#include "runtime/platform/text/text_freetype.h"
#ifdef OSTIV_BACKEND_KMS
#include "runtime/platform/kms/kms.h"
#endif

namespace app {
namespace {

// With neither WAYLAND_DISPLAY nor DISPLAY there is no display server to ask for a window: the
// program draws on the console's KMS device itself. SDL_VIDEODRIVER names a driver for either
// way: kmsdrm is the KMS backend, any other SDL's own driver.
[[maybe_unused]] bool on_bare_console() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0;
  };
  if (set("SDL_VIDEODRIVER")) return std::strcmp(std::getenv("SDL_VIDEODRIVER"), "kmsdrm") == 0;
  return !set("WAYLAND_DISPLAY") && !set("DISPLAY");
}

}  // namespace

std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options) {
#ifdef OSTIV_BACKEND_KMS
  if (on_bare_console()) {
    return runtime::open_kms_platform({options.display, options.program, options.warn});
  }
#endif
  return runtime::open_sdl_platform({options.display, options.program, options.warn});
}

std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions& options) {
#ifdef OSTIV_BACKEND_KMS
  if (on_bare_console()) {
    return runtime::list_kms_displays({options.display, options.program, options.warn});
  }
#endif
  return runtime::list_sdl_displays({options.display, options.program, options.warn});
}

std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn) {
  return std::make_unique<runtime::FreeTypeText>(std::move(warn));
}

}  // namespace app
