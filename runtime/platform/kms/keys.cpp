// Console keys to Windows virtual-key codes: the same rules as the SDL backend's table, from evdev
// codes and xkbcommon keysyms instead of SDL's scancodes and keycodes.
#include "runtime/platform/kms/keys.h"

#include <linux/input-event-codes.h>

#include <array>

#include "base/keys.h"
#include "runtime/platform/xkb/keysyms.h"

namespace runtime::kms {
namespace {

using xkb::letter_code;
using xkb::punctuation_code;

// The letters of the key positions of a US keyboard, row by row, as evdev numbers them.
constexpr std::array<std::pair<int, char>, 26> kLetterPositions = {{
    {KEY_Q, 'Q'}, {KEY_W, 'W'}, {KEY_E, 'E'}, {KEY_R, 'R'}, {KEY_T, 'T'}, {KEY_Y, 'Y'},
    {KEY_U, 'U'}, {KEY_I, 'I'}, {KEY_O, 'O'}, {KEY_P, 'P'}, {KEY_A, 'A'}, {KEY_S, 'S'},
    {KEY_D, 'D'}, {KEY_F, 'F'}, {KEY_G, 'G'}, {KEY_H, 'H'}, {KEY_J, 'J'}, {KEY_K, 'K'},
    {KEY_L, 'L'}, {KEY_Z, 'Z'}, {KEY_X, 'X'}, {KEY_C, 'C'}, {KEY_V, 'V'}, {KEY_B, 'B'},
    {KEY_N, 'N'}, {KEY_M, 'M'},
}};

int letter_position(int code) {
  for (const auto& [key, letter] : kLetterPositions) {
    if (key == code) return vk::letter(letter);
  }
  return 0;
}

// Positions whose code never depends on the layout: the digits of the main keyboard stay apart
// from the keypad's (the unshifted French digit row gives "&é\"'(-è_çà" and still sets the step).
int positional_code(int code) {
  if (const int letter = letter_position(code)) return letter;
  if (code >= KEY_1 && code <= KEY_9) return vk::digit(1 + (code - KEY_1));
  if (code >= KEY_F1 && code <= KEY_F10) return vk::function(1 + (code - KEY_F1));
  if (code >= KEY_F13 && code <= KEY_F24) return vk::function(13 + (code - KEY_F13));
  switch (code) {
    case KEY_0:
      return vk::Digit0;
    case KEY_F11:
      return vk::function(11);
    case KEY_F12:
      return vk::function(12);
    case KEY_KP0:
      return vk::numpad(0);
    case KEY_KP1:
      return vk::numpad(1);
    case KEY_KP2:
      return vk::numpad(2);
    case KEY_KP3:
      return vk::numpad(3);
    case KEY_KP4:
      return vk::numpad(4);
    case KEY_KP5:
      return vk::numpad(5);
    case KEY_KP6:
      return vk::numpad(6);
    case KEY_KP7:
      return vk::numpad(7);
    case KEY_KP8:
      return vk::numpad(8);
    case KEY_KP9:
      return vk::numpad(9);
    case KEY_ESC:
      return vk::Escape;
    case KEY_LEFT:
      return vk::Left;
    case KEY_UP:
      return vk::Up;
    case KEY_RIGHT:
      return vk::Right;
    case KEY_DOWN:
      return vk::Down;
    case KEY_ENTER:
    case KEY_KPENTER:
      return vk::Return;
    case KEY_BACKSPACE:
      return vk::Back;
    case KEY_TAB:
      return vk::Tab;
    case KEY_SPACE:
      return vk::Space;
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
      return vk::Shift;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
      return vk::Control;
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
      return vk::Menu;
    case KEY_LEFTMETA:
      return vk::LWin;
    case KEY_RIGHTMETA:
      return vk::RWin;
    case KEY_COMPOSE:
      return vk::Apps;
    case KEY_PAUSE:
      return vk::Pause;
    case KEY_CAPSLOCK:
      return vk::Capital;
    case KEY_PAGEUP:
      return vk::Prior;
    case KEY_PAGEDOWN:
      return vk::Next;
    case KEY_END:
      return vk::End;
    case KEY_HOME:
      return vk::Home;
    case KEY_INSERT:
      return vk::Insert;
    case KEY_DELETE:
      return vk::Delete;
    case KEY_KPASTERISK:
      return vk::Multiply;
    case KEY_KPPLUS:
      return vk::Add;
    case KEY_KPMINUS:
      return vk::Subtract;
    case KEY_KPDOT:
      return vk::Decimal;
    case KEY_KPSLASH:
      return vk::Divide;
    case KEY_NUMLOCK:
      return vk::NumLock;
    case KEY_SCROLLLOCK:
      return vk::Scroll;
    case KEY_SEMICOLON:
      return vk::OemSemicolon;
    case KEY_EQUAL:
      return vk::OemPlus;
    case KEY_COMMA:
      return vk::OemComma;
    case KEY_MINUS:
      return vk::OemMinus;
    case KEY_DOT:
      return vk::OemPeriod;
    case KEY_SLASH:
      return vk::OemSlash;
    case KEY_GRAVE:
      return vk::OemTilde;
    case KEY_LEFTBRACE:
      return vk::OemOpenBracket;
    case KEY_BACKSLASH:
      return vk::OemBackslash;
    case KEY_RIGHTBRACE:
      return vk::OemCloseBracket;
    case KEY_APOSTROPHE:
      return vk::OemQuote;
    case KEY_102ND:
      return vk::Oem102;
    default:
      return 0;
  }
}

}  // namespace

int to_virtual_key(int code, std::uint32_t keysym) {
  const int positional = positional_code(code);
  const bool on_letter = letter_position(code) != 0;
  // Digits, the keypad, function and editing keys keep their place whatever the layout.
  const bool layout_decides =
      on_letter || (positional >= vk::OemSemicolon && positional <= vk::Oem102);
  if (!layout_decides) return positional;
  if (const int letter = letter_code(keysym)) return letter;
  if (on_letter) {
    if (const int punctuation = punctuation_code(keysym)) return punctuation;
  }
  // A letter the Latin alphabet lacks (Cyrillic, Greek, …): Windows layouts for those scripts
  // give the position's Latin letter, and so does this.
  return positional;
}

}  // namespace runtime::kms

namespace runtime::kms {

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
      const bool sequence = i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
      if (!sequence) {
        press(vk::Escape);
        continue;
      }
      // ESC [ parameters final, or ESC O final: the final byte names the key.
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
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
