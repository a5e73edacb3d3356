// Linux: the native Wayland backend in a Wayland session, SDL2 (X11, then KMS) otherwise or when
// Wayland cannot start; fontconfig and FreeType text.
#include <cstdlib>
#include <string>

#include "app/native.h"
#include "runtime/platform/text/text_freetype.h"
#ifdef OSTIV_BACKEND_SDL
#include "runtime/platform/sdl/sdl.h"
#endif
#ifdef OSTIV_BACKEND_WAYLAND
#include "runtime/platform/wayland/wayland.h"
#endif

namespace app {
namespace {

enum class Backend { Wayland, Sdl };

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The backends to try, in order. OSTIV_BACKEND (wayland or sdl) picks one; SDL_VIDEODRIVER
// names a driver, and its "wayland" means the native backend, which takes the place of SDL's
// own Wayland driver. Without either, a Wayland session goes to the native backend first.
std::vector<Backend> candidate_backends() {
  const std::string chosen = environment("OSTIV_BACKEND");
  if (chosen == "wayland") return {Backend::Wayland};
  if (chosen == "sdl") return {Backend::Sdl};
  const std::string driver = environment("SDL_VIDEODRIVER");
  if (driver == "wayland") return {Backend::Wayland};
  if (!driver.empty()) return {Backend::Sdl};
  if (!environment("WAYLAND_DISPLAY").empty()) return {Backend::Wayland, Backend::Sdl};
  return {Backend::Sdl};
}

// Runs `open` on each backend in turn; the first that starts wins. When none does, the error
// says why each failed. A display that is not there is not a backend failing.
template <class Result, class Open>
Result first_that_starts(const Open& open) {
  std::string failures;
  for (const Backend b : candidate_backends()) {
    try {
      return open(b);
    } catch (const runtime::NoSuchDisplay&) {
      throw;
    } catch (const runtime::PlatformError& e) {
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  throw runtime::PlatformError(failures);
}

[[noreturn, maybe_unused]] void not_built(const char* what) {
  throw runtime::PlatformError(std::string("this build has no ") + what + " backend");
}

#ifdef OSTIV_BACKEND_SDL
runtime::SdlOptions sdl_options(const NativeOptions& o) {
#ifdef OSTIV_BACKEND_WAYLAND
  // SDL's own Wayland driver only when asked for by OSTIV_BACKEND=sdl: the native one has it.
  const bool sdl_wayland = environment("OSTIV_BACKEND") == "sdl";
#else
  const bool sdl_wayland = true;
#endif
  return {o.display, o.program, o.warn, sdl_wayland};
}
#endif

}  // namespace

std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options) {
  using Result = std::unique_ptr<runtime::Platform>;
  return first_that_starts<Result>([&](Backend b) -> Result {
    if (b == Backend::Wayland) {
#ifdef OSTIV_BACKEND_WAYLAND
      return runtime::open_wayland_platform({options.display, options.program, options.warn});
#else
      not_built("Wayland");
#endif
    }
#ifdef OSTIV_BACKEND_SDL
    return runtime::open_sdl_platform(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions& options) {
  using Result = std::vector<runtime::DisplayInfo>;
  return first_that_starts<Result>([&](Backend b) -> Result {
    if (b == Backend::Wayland) {
#ifdef OSTIV_BACKEND_WAYLAND
      return runtime::list_wayland_displays({options.display, options.program, options.warn});
#else
      not_built("Wayland");
#endif
    }
#ifdef OSTIV_BACKEND_SDL
    return runtime::list_sdl_displays(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn) {
  return std::make_unique<runtime::FreeTypeText>(std::move(warn));
}

}  // namespace app
