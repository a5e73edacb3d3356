// The number format on Windows.
#include "runtime/system/win32_api.h"

#include "runtime/system/locale.h"

namespace runtime {

// The user's own setting (Region, Additional settings), which may differ from the locale's.
std::string decimal_separator() {
  wchar_t buffer[8] = {};  // the system allows at most three characters
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
  if (n <= 1) return ".";
  return win32::narrow(std::wstring(buffer, static_cast<std::size_t>(n - 1)));
}

}  // namespace runtime
