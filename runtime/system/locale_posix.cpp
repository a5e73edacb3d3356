// The number format on POSIX systems: from the locale the desktop sets.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "runtime/system/locale.h"

namespace runtime {

// LC_ALL, LC_NUMERIC, then LANG, looked up without changing the process's own locale, which
// stays "C" for everything else.
std::string decimal_separator() {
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
