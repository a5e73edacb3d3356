// Escaping what a message echoes, byte by byte.
#include "app/printable.h"

namespace app {

std::string printable(const std::string& text) {
  std::string out;
  auto escape = [&out](unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++p;
      continue;
    }
    // A whole UTF-8 sequence is kept, except the C1 controls (U+0080 to U+009F), which some
    // terminals act on; a stray or cut byte is escaped.
    const int length = c >= 0xc2 && c <= 0xdf   ? 2
                       : c >= 0xe0 && c <= 0xef ? 3
                       : c >= 0xf0 && c <= 0xf4 ? 4
                                                : 0;
    bool whole = length > 0 && end - p >= length;
    for (int i = 1; whole && i < length; ++i) whole = (p[i] & 0xc0) == 0x80;
    if (whole && !(c == 0xc2 && p[1] < 0xa0)) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      escape(c);
      ++p;
    }
  }
  return out;
}

}  // namespace app
