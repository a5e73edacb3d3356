// SDL key events to Windows virtual-key codes, as Windows itself assigns them.
#include "runtime/platform/sdl/sdl_keys.h"

#include "base/keys.h"

namespace runtime {
namespace {

// A letter's code follows the layout on Windows (the key labelled Z sends VK_Z on a German
// keyboard, the one labelled A sends VK_A on a French one), so letters come from the keycode.
int letter_code(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return vk::letter(static_cast<char>('A' + (sym - SDLK_a)));
  return 0;
}

// On a letter position the layout may put punctuation instead (the French key right of N gives
// ","); Windows then sends that punctuation's OEM code, never the letter of the position.
int punctuation_code(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_SEMICOLON:
      return vk::OemSemicolon;
    case SDLK_EQUALS:
      return vk::OemPlus;
    case SDLK_COMMA:
      return vk::OemComma;
    case SDLK_MINUS:
      return vk::OemMinus;
    case SDLK_PERIOD:
      return vk::OemPeriod;
    case SDLK_SLASH:
      return vk::OemSlash;
    case SDLK_BACKQUOTE:
      return vk::OemTilde;
    case SDLK_LEFTBRACKET:
      return vk::OemOpenBracket;
    case SDLK_BACKSLASH:
      return vk::OemBackslash;
    case SDLK_RIGHTBRACKET:
      return vk::OemCloseBracket;
    case SDLK_QUOTE:
      return vk::OemQuote;
    default:
      return 0;
  }
}

// Scancodes name key positions, so the digits of the main keyboard and of the keypad stay apart
// whatever the layout (the unshifted French digit row gives "&é\"'(-è_çà" and still sets the
// step, as VK_1 … VK_9 do on Windows).
int positional_code(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return vk::letter(static_cast<char>('A' + (sc - SDL_SCANCODE_A)));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return vk::digit(1 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return vk::F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
    return vk::F1 + 12 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return vk::numpad(1 + (sc - SDL_SCANCODE_KP_1));
  switch (sc) {
    case SDL_SCANCODE_0:
      return vk::Digit0;
    case SDL_SCANCODE_KP_0:
      return vk::Numpad0;
    case SDL_SCANCODE_ESCAPE:
      return vk::Escape;
    case SDL_SCANCODE_LEFT:
      return vk::Left;
    case SDL_SCANCODE_UP:
      return vk::Up;
    case SDL_SCANCODE_RIGHT:
      return vk::Right;
    case SDL_SCANCODE_DOWN:
      return vk::Down;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return vk::Return;
    case SDL_SCANCODE_BACKSPACE:
      return vk::Back;
    case SDL_SCANCODE_TAB:
      return vk::Tab;
    case SDL_SCANCODE_SPACE:
      return vk::Space;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return vk::Shift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return vk::Control;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return vk::Menu;
    case SDL_SCANCODE_LGUI:
      return vk::LWin;
    case SDL_SCANCODE_RGUI:
      return vk::RWin;
    case SDL_SCANCODE_APPLICATION:
      return vk::Apps;
    case SDL_SCANCODE_PAUSE:
      return vk::Pause;
    case SDL_SCANCODE_CAPSLOCK:
      return vk::Capital;
    case SDL_SCANCODE_PAGEUP:
      return vk::Prior;
    case SDL_SCANCODE_PAGEDOWN:
      return vk::Next;
    case SDL_SCANCODE_END:
      return vk::End;
    case SDL_SCANCODE_HOME:
      return vk::Home;
    case SDL_SCANCODE_INSERT:
      return vk::Insert;
    case SDL_SCANCODE_DELETE:
      return vk::Delete;
    case SDL_SCANCODE_KP_MULTIPLY:
      return vk::Multiply;
    case SDL_SCANCODE_KP_PLUS:
      return vk::Add;
    case SDL_SCANCODE_KP_MINUS:
      return vk::Subtract;
    case SDL_SCANCODE_KP_PERIOD:
      return vk::Decimal;
    case SDL_SCANCODE_KP_DIVIDE:
      return vk::Divide;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return vk::NumLock;
    case SDL_SCANCODE_SCROLLLOCK:
      return vk::Scroll;
    case SDL_SCANCODE_SEMICOLON:
      return vk::OemSemicolon;
    case SDL_SCANCODE_EQUALS:
      return vk::OemPlus;
    case SDL_SCANCODE_COMMA:
      return vk::OemComma;
    case SDL_SCANCODE_MINUS:
      return vk::OemMinus;
    case SDL_SCANCODE_PERIOD:
      return vk::OemPeriod;
    case SDL_SCANCODE_SLASH:
      return vk::OemSlash;
    case SDL_SCANCODE_GRAVE:
      return vk::OemTilde;
    case SDL_SCANCODE_LEFTBRACKET:
      return vk::OemOpenBracket;
    case SDL_SCANCODE_BACKSLASH:
      return vk::OemBackslash;
    case SDL_SCANCODE_RIGHTBRACKET:
      return vk::OemCloseBracket;
    case SDL_SCANCODE_APOSTROPHE:
      return vk::OemQuote;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return vk::Oem102;
    default:
      return 0;
  }
}

bool is_letter_position(SDL_Scancode sc) { return sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z; }

}  // namespace

int to_virtual_key(SDL_Scancode sc, SDL_Keycode sym) {
  const int positional = positional_code(sc);
  // Digits, the keypad, function and editing keys keep their place whatever the layout.
  const bool layout_decides =
      is_letter_position(sc) || (positional >= vk::OemSemicolon && positional <= vk::Oem102);
  if (!layout_decides) return positional;
  if (const int letter = letter_code(sym)) return letter;
  if (is_letter_position(sc)) {
    if (const int punctuation = punctuation_code(sym)) return punctuation;
  }
  // A letter the Latin alphabet lacks (Cyrillic, Greek, …): Windows layouts for those scripts
  // give the position's Latin letter, and so does this.
  return positional;
}

}  // namespace runtime
