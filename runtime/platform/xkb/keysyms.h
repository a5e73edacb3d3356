// What a keysym says of a Windows virtual-key code, shared by the backends that read keys
// through xkbcommon (Wayland, KMS): a Latin letter's code follows the layout, as on Windows (the
// key labelled Z sends VK_Z on a German keyboard), and punctuation a layout puts where another
// has a letter or a symbol sends its OEM code (the French key right of N gives ",").
#pragma once

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>

#include "base/keys.h"

namespace runtime::xkb {

// The letter's code, in either case; 0 for a keysym that is no Latin letter.
constexpr int letter_code(std::uint32_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) {
    return vk::letter(static_cast<char>('A' + (sym - XKB_KEY_a)));
  }
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) {
    return vk::letter(static_cast<char>('A' + (sym - XKB_KEY_A)));
  }
  return 0;
}

// The OEM code of a punctuation keysym; 0 for any other.
constexpr int punctuation_code(std::uint32_t sym) {
  switch (sym) {
    case XKB_KEY_semicolon:
      return vk::OemSemicolon;
    case XKB_KEY_equal:
      return vk::OemPlus;
    case XKB_KEY_comma:
      return vk::OemComma;
    case XKB_KEY_minus:
      return vk::OemMinus;
    case XKB_KEY_period:
      return vk::OemPeriod;
    case XKB_KEY_slash:
      return vk::OemSlash;
    case XKB_KEY_grave:
      return vk::OemTilde;
    case XKB_KEY_bracketleft:
      return vk::OemOpenBracket;
    case XKB_KEY_backslash:
      return vk::OemBackslash;
    case XKB_KEY_bracketright:
      return vk::OemCloseBracket;
    case XKB_KEY_apostrophe:
      return vk::OemQuote;
    default:
      return 0;
  }
}

}  // namespace runtime::xkb
