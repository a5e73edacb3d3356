// Linux: SDL2 windows in a desktop session, the KMS backend on a bare console, fontconfig and
// FreeType text, the number format of the POSIX locale.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "runtime/platform/native.h"
#include "runtime/platform/sdl.h"
#include "runtime/platform/text_freetype.h"
#ifdef OSTIV_BACKEND_KMS
#include "runtime/platform/kms/kms.h"
#endif

namespace runtime {

// A Linux program has its terminal's streams already.
void connect_native_console() {}

namespace {

// With neither WAYLAND_DISPLAY nor DISPLAY there is no display server to ask for a window: the
// program draws on the console's KMS device itself. SDL_VIDEODRIVER names a driver for either
// way: kmsdrm is the KMS backend, any other SDL's own driver.
bool on_bare_console() {
#ifdef OSTIV_BACKEND_KMS
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0;
  };
  if (set("SDL_VIDEODRIVER")) return std::strcmp(std::getenv("SDL_VIDEODRIVER"), "kmsdrm") == 0;
  return !set("WAYLAND_DISPLAY") && !set("DISPLAY");
#else
  return false;
#endif
}

}  // namespace

std::unique_ptr<Platform> open_native_platform(const NativeOptions& options) {
#ifdef OSTIV_BACKEND_KMS
  if (on_bare_console()) return open_kms_platform({options.display, options.program, options.warn});
#endif
  return open_sdl_platform({options.display, options.program, options.warn});
}

std::vector<DisplayInfo> list_native_displays(const NativeOptions& options) {
#ifdef OSTIV_BACKEND_KMS
  if (on_bare_console()) return list_kms_displays({options.display, options.program, options.warn});
#endif
  return list_sdl_displays({options.display, options.program, options.warn});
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
