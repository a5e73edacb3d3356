// The keys other than letters and digits, as each system names them: one table for the backends
// that read keys by position or by keysym (SDL, Wayland, KMS). Each column holds a standard's
// own numbers, so this file needs no system's header: the USB HID keyboard page (SDL's
// scancodes are its usage IDs), the Linux evdev key codes (KEY_*), and the X11 keysyms that
// xkbcommon uses (XKB_KEY_*). A 0 says the system has no such key.
#pragma once

#include <cstdint>

#include "base/keys.h"

namespace runtime {

struct NamedKey {
  int code;              // the virtual-key code delivered
  std::uint16_t usb;     // where the key is: HID usage ID, SDL_Scancode
  std::uint16_t evdev;   // where the key is: Linux KEY_*
  std::uint32_t keysym;  // what a layout puts on it: XKB_KEY_*
};

inline constexpr NamedKey kNamedKeys[] = {
    {vk::Escape, 41, 1, 0xff1b},
    {vk::Left, 80, 105, 0xff51},
    {vk::Up, 82, 103, 0xff52},
    {vk::Right, 79, 106, 0xff53},
    {vk::Down, 81, 108, 0xff54},
    {vk::Return, 40, 28, 0xff0d},
    {vk::Return, 88, 96, 0xff8d},  // the keypad's Enter
    {vk::Back, 42, 14, 0xff08},
    {vk::Tab, 43, 15, 0xff09},
    {vk::Tab, 0, 0, 0xfe20},  // ISO_Left_Tab: Shift+Tab
    {vk::Space, 44, 57, 0x0020},
    {vk::Shift, 225, 42, 0xffe1},
    {vk::Shift, 229, 54, 0xffe2},
    {vk::Control, 224, 29, 0xffe3},
    {vk::Control, 228, 97, 0xffe4},
    {vk::Menu, 226, 56, 0xffe9},
    {vk::Menu, 230, 100, 0xffea},
    {vk::Menu, 0, 0, 0xfe03},  // ISO_Level3_Shift: AltGr
    {vk::LWin, 227, 125, 0xffeb},
    {vk::RWin, 231, 126, 0xffec},
    {vk::Apps, 101, 127, 0xff67},
    {vk::Pause, 72, 119, 0xff13},
    {vk::Capital, 57, 58, 0xffe5},
    {vk::Prior, 75, 104, 0xff55},
    {vk::Next, 78, 109, 0xff56},
    {vk::End, 77, 107, 0xff57},
    {vk::Home, 74, 102, 0xff50},
    {vk::Insert, 73, 110, 0xff63},
    {vk::Delete, 76, 111, 0xffff},
    {vk::Multiply, 85, 55, 0xffaa},
    {vk::Add, 87, 78, 0xffab},
    {vk::Subtract, 86, 74, 0xffad},
    {vk::Decimal, 99, 83, 0xffae},
    {vk::Decimal, 0, 0, 0xff9f},  // KP_Delete: the keypad's point with NumLock off
    {vk::Decimal, 0, 0, 0xffac},  // KP_Separator: the point of layouts with a decimal comma
    {vk::Divide, 84, 98, 0xffaf},
    {vk::NumLock, 83, 69, 0xff7f},
    {vk::Scroll, 71, 70, 0xff14},
    {vk::numpad(0), 98, 82, 0xffb0},
    {vk::numpad(1), 89, 79, 0xffb1},
    {vk::numpad(2), 90, 80, 0xffb2},
    {vk::numpad(3), 91, 81, 0xffb3},
    {vk::numpad(4), 92, 75, 0xffb4},
    {vk::numpad(5), 93, 76, 0xffb5},
    {vk::numpad(6), 94, 77, 0xffb6},
    {vk::numpad(7), 95, 71, 0xffb7},
    {vk::numpad(8), 96, 72, 0xffb8},
    {vk::numpad(9), 97, 73, 0xffb9},
    {vk::function(1), 58, 59, 0xffbe},
    {vk::function(2), 59, 60, 0xffbf},
    {vk::function(3), 60, 61, 0xffc0},
    {vk::function(4), 61, 62, 0xffc1},
    {vk::function(5), 62, 63, 0xffc2},
    {vk::function(6), 63, 64, 0xffc3},
    {vk::function(7), 64, 65, 0xffc4},
    {vk::function(8), 65, 66, 0xffc5},
    {vk::function(9), 66, 67, 0xffc6},
    {vk::function(10), 67, 68, 0xffc7},
    {vk::function(11), 68, 87, 0xffc8},
    {vk::function(12), 69, 88, 0xffc9},
    {vk::function(13), 104, 183, 0xffca},
    {vk::function(14), 105, 184, 0xffcb},
    {vk::function(15), 106, 185, 0xffcc},
    {vk::function(16), 107, 186, 0xffcd},
    {vk::function(17), 108, 187, 0xffce},
    {vk::function(18), 109, 188, 0xffcf},
    {vk::function(19), 110, 189, 0xffd0},
    {vk::function(20), 111, 190, 0xffd1},
    {vk::function(21), 112, 191, 0xffd2},
    {vk::function(22), 113, 192, 0xffd3},
    {vk::function(23), 114, 193, 0xffd4},
    {vk::function(24), 115, 194, 0xffd5},
    // Punctuation, by its US position and its character (a Latin-1 keysym is its character,
    // as an SDL keycode is).
    {vk::OemSemicolon, 51, 39, ';'},
    {vk::OemPlus, 46, 13, '='},
    {vk::OemComma, 54, 51, ','},
    {vk::OemMinus, 45, 12, '-'},
    {vk::OemPeriod, 55, 52, '.'},
    {vk::OemSlash, 56, 53, '/'},
    {vk::OemTilde, 53, 41, '`'},
    {vk::OemOpenBracket, 47, 26, '['},
    {vk::OemBackslash, 49, 43, '\\'},
    {vk::OemCloseBracket, 48, 27, ']'},
    {vk::OemQuote, 52, 40, '\''},
    {vk::Oem102, 100, 86, 0},  // the ISO keyboard's extra key beside the left Shift
};

// Whether a code is punctuation's, which the layout may move (OEM codes).
constexpr bool is_punctuation_code(int code) {
  return code >= vk::OemSemicolon && code <= vk::Oem102;
}

// The code of the key at a position; 0 for none in the table (letters, digits, unknown keys).
constexpr int named_key_at_usb(int usage) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.usb != 0 && k.usb == usage) return k.code;
  }
  return 0;
}
constexpr int named_key_at_evdev(int code) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.evdev != 0 && k.evdev == code) return k.code;
  }
  return 0;
}

// The code of a named keysym other than punctuation's; 0 for any other.
constexpr int named_key_of_keysym(std::uint32_t keysym) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.keysym != 0 && k.keysym == keysym && !is_punctuation_code(k.code)) return k.code;
  }
  return 0;
}
// The OEM code of a punctuation character (a keysym or an SDL keycode); 0 for any other.
constexpr int punctuation_of(std::uint32_t character) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.keysym != 0 && k.keysym == character && is_punctuation_code(k.code)) return k.code;
  }
  return 0;
}

}  // namespace runtime
