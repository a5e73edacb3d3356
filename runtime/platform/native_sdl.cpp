// Linux: SDL2 windows, fontconfig and FreeType text, the number format of the POSIX locale.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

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
