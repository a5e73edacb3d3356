// Linux: the native Wayland backend in a Wayland session, SDL2 (X11, then KMS) otherwise or when
// Wayland fails; fontconfig and FreeType text; the number format of the POSIX locale.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "runtime/platform/native.h"
#include "runtime/platform/text_freetype.h"
#ifdef OSTIV_BACKEND_SDL
#include "runtime/platform/sdl.h"
#endif
#ifdef OSTIV_BACKEND_WAYLAND
#include "runtime/platform/wayland/wayland.h"
#endif

namespace runtime {
namespace {

enum class Backend { Wayland, Sdl };

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The backends to try, in order. OSTIV_BACKEND (wayland or sdl) picks one; SDL_VIDEODRIVER
// names a driver, and its "wayland" means the native backend, whose place SDL's own driver
// gives up. Without either, a Wayland session goes to the native backend first.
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
// names why each failed.
template <class Result, class Open>
Result first_that_starts(const Open& open) {
  std::string failures;
  for (const Backend b : candidate_backends()) {
    try {
      return open(b);
    } catch (const PlatformError& e) {
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  throw PlatformError(failures);
}

#ifdef OSTIV_BACKEND_SDL
constexpr bool kNativeWayland =
#ifdef OSTIV_BACKEND_WAYLAND
    true;
#else
    false;
#endif
SdlOptions sdl_options(const NativeOptions& o) {
  // OSTIV_BACKEND=sdl lets SDL use its own Wayland driver; otherwise the native one has it.
  const bool sdl_wayland = !kNativeWayland || environment("OSTIV_BACKEND") == "sdl";
  return {o.display, o.program, o.warn, sdl_wayland};
}
#endif

[[noreturn, maybe_unused]] void not_built(const char* what) {
  throw PlatformError(std::string("this build has no ") + what + " backend");
}

}  // namespace

// A Linux program has its terminal's streams already.
void connect_native_console() {}

std::unique_ptr<Platform> open_native_platform(const NativeOptions& options) {
  return first_that_starts<std::unique_ptr<Platform>>([&](Backend b) -> std::unique_ptr<Platform> {
    if (b == Backend::Wayland) {
#ifdef OSTIV_BACKEND_WAYLAND
      return open_wayland_platform({options.display, options.program, options.warn});
#else
      not_built("Wayland");
#endif
    }
#ifdef OSTIV_BACKEND_SDL
    return open_sdl_platform(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::vector<DisplayInfo> list_native_displays(const NativeOptions& options) {
  return first_that_starts<std::vector<DisplayInfo>>([&](Backend b) -> std::vector<DisplayInfo> {
    if (b == Backend::Wayland) {
#ifdef OSTIV_BACKEND_WAYLAND
      return list_wayland_displays({options.display, options.program, options.warn});
#else
      not_built("Wayland");
#endif
    }
#ifdef OSTIV_BACKEND_SDL
    return list_sdl_displays(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::unique_ptr<TextService> make_native_text(std::function<void(const std::string&)> warn) {
  return std::make_unique<FreeTypeText>(std::move(warn));
}

// The locale the desktop sets for numbers (LC_ALL, LC_NUMERIC, then LANG), looked up without
// changing the process's own locale, which stays "C" for everything else.
std::string native_decimal_separator() {
  const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return ".";  // a locale that is not installed
  std::string separator = nl_langinfo_l(RADIXCHAR, numeric);
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, numeric), "UTF-8") == 0;
  freelocale(numeric);
  // The texts are UTF-8; a separator outside ASCII in another encoding cannot be shown as it is.
  const bool ascii = separator.size() == 1 && static_cast<unsigned char>(separator[0]) < 0x80;
  if (separator.empty() || (!utf8 && !ascii)) return ".";
  return separator;
}

}  // namespace runtime
