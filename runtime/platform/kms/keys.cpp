// What a console's terminal sends for keys, as key presses.
#include "runtime/platform/kms/keys.h"

#include "base/keys.h"

namespace runtime::kms {

// Scans the bytes once from left to right and appends a KeyDown for each key it knows; nothing is
// carried over from one call to the next.
void terminal_keys(std::string_view bytes, std::deque<Event>& out) {
  auto press = [&](int key, bool shift = false) {
    Event e{Event::Kind::KeyDown};
    e.key = key;
    e.shift = shift;
    out.push_back(e);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b') {
      // Only the escape byte is used up when no sequence follows: ESC then a gives Escape and the
      // letter A.
      const bool sequence = i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
      if (!sequence) {
        press(vk::Escape);
        continue;
      }
      // ESC [ parameters final, or ESC O final: the final byte names the key.
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      // Other final bytes give no key, but their sequence is still swallowed, so the 3 in ESC [ 3
      // ~ is not taken for a digit.
      if (end < bytes.size()) {
        switch (bytes[end]) {
          case 'A':
            press(vk::Up);
            break;
          case 'B':
            press(vk::Down);
            break;
          case 'C':
            press(vk::Right);
            break;
          case 'D':
            press(vk::Left);
            break;
          default:
            break;
        }
      }
      // The loop's own step then passes the final byte: ESC [ 1 ; 5 C ends at index 5 and gives
      // one Right.
      i = end;
    } else if (c >= 'a' && c <= 'z') {
      press(vk::letter(static_cast<char>(c - 'a' + 'A')));
    } else if (c >= 'A' && c <= 'Z') {
      press(vk::letter(c), true);
    } else if (c >= '0' && c <= '9') {
      press(vk::digit(c - '0'));
    } else if (c == ' ') {
      press(vk::Space);
    } else if (c == '\r' || c == '\n') {
      press(vk::Return);
    }
  }
}

}  // namespace runtime::kms
