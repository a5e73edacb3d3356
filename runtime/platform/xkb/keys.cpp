// Keysyms to Windows virtual-key codes. A keymap may come from a real keyboard, whose keycodes
// name positions, or from a virtual keyboard (wtype, on-screen keyboards), whose keycodes are
// arbitrary and carry one keysym each; so a key is recognised by its keysyms first and by its
// position only where the keysyms say nothing. A Latin letter's code follows the layout, as on
// Windows (the key labelled Z sends VK_Z on a German keyboard), and punctuation a layout puts
// where another has a letter or a symbol sends its OEM code (the French key right of N gives ",").
#include "runtime/platform/xkb/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "base/keys.h"
#include "runtime/platform/named_keys.h"

namespace runtime::xkb {
namespace {

// The letter's code, in either case; 0 for a keysym that is no Latin letter.
int letter_code(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) {
    return vk::letter(static_cast<char>('A' + (sym - XKB_KEY_a)));
  }
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) {
    return vk::letter(static_cast<char>('A' + (sym - XKB_KEY_A)));
  }
  return 0;
}

// The keypad's digits with NumLock off are the keypad's editing keys; they keep their digit.
int keypad_digit(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return static_cast<int>(sym - XKB_KEY_KP_0);
  switch (sym) {
    case XKB_KEY_KP_Insert:
      return 0;
    case XKB_KEY_KP_End:
      return 1;
    case XKB_KEY_KP_Down:
      return 2;
    case XKB_KEY_KP_Next:
      return 3;
    case XKB_KEY_KP_Left:
      return 4;
    case XKB_KEY_KP_Begin:
      return 5;
    case XKB_KEY_KP_Right:
      return 6;
    case XKB_KEY_KP_Home:
      return 7;
    case XKB_KEY_KP_Up:
      return 8;
    case XKB_KEY_KP_Prior:
      return 9;
    default:
      return -1;
  }
}

// evdev positions of the main keyboard's digit row (KEY_1 … KEY_0) and the Latin letters in
// QWERTY order, for keys whose keysyms say nothing this code knows (the Cyrillic letters), and
// the named keys' positions.
constexpr xkb_keycode_t kEvdevOffset = 8;
int positional_code(xkb_keycode_t key) {
  const int code = static_cast<int>(key - kEvdevOffset);
  if (code >= 2 && code <= 10) return vk::digit(code - 1);
  if (code == 11) return vk::Digit0;
  static constexpr struct {
    int first;
    const char* letters;
  } rows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};
  for (const auto& row : rows) {
    for (int i = 0; row.letters[i] != 0; ++i) {
      if (code == row.first + i) return vk::letter(row.letters[i]);
    }
  }
  return named_key_at_evdev(code);
}

}  // namespace

int virtual_key(xkb_state* state, xkb_keycode_t key) {
  // Letters as the layout and its current group give them, whatever the modifiers.
  const xkb_keysym_t sym = xkb_keysym_to_lower(xkb_state_key_get_one_sym(state, key));
  if (const int letter = letter_code(sym)) return letter;
  if (const int named = named_key_of_keysym(sym)) return named;
  // A digit on any level of the key: the main keyboard's digit row keeps its digit in layouts
  // whose unshifted row gives other symbols ("&é\"'(-è_çà" in French), and a virtual
  // keyboard's key for "5" is the digit 5.
  xkb_keymap* keymap = xkb_state_get_keymap(state);
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
  const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
  for (xkb_level_index_t level = 0; level < levels; ++level) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
    for (int i = 0; i < n; ++i) {
      if (const int d = keypad_digit(syms[i]); d >= 0) return vk::numpad(d);
      if (syms[i] >= XKB_KEY_0 && syms[i] <= XKB_KEY_9) {
        return vk::digit(static_cast<int>(syms[i] - XKB_KEY_0));
      }
    }
  }
  if (const int punctuation = punctuation_of(sym)) return punctuation;
  // A letter the Latin alphabet lacks: Windows layouts for those scripts give the position's
  // Latin letter, and so does this. The digit row's other symbols land on their digit here too,
  // and a key whose symbol has no code (the German ß) on the code of its position.
  return positional_code(key);
}

}  // namespace runtime::xkb
