// SDL key events to Windows virtual-key codes, as Windows itself assigns them.
#include "runtime/platform/sdl/sdl_keys.h"

#include <cstdint>

#include "base/keys.h"
#include "runtime/platform/named_keys.h"

namespace runtime {
namespace {

// SDL's scancodes are the USB HID usage IDs the named-key table holds.
static_assert(SDL_SCANCODE_ESCAPE == 41 && SDL_SCANCODE_NONUSBACKSLASH == 100 &&
              SDL_SCANCODE_RGUI == 231);

// A letter's code follows the layout on Windows (the key labelled Z sends VK_Z on a German
// keyboard, the one labelled A sends VK_A on a French one), so letters come from the keycode.
int letter_code(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return vk::letter(static_cast<char>('A' + (sym - SDLK_a)));
  return 0;
}

// On a letter position the layout may put punctuation instead (the French key right of N gives
// ","); Windows then sends that punctuation's OEM code, never the letter of the position. A
// character's keycode is the character.
int punctuation_code(SDL_Keycode sym) {
  return sym > 0 ? punctuation_of(static_cast<std::uint32_t>(sym)) : 0;
}

// Scancodes name key positions, so the digits of the main keyboard and of the keypad stay apart
// whatever the layout (the unshifted French digit row gives "&é\"'(-è_çà" and still sets the
// step, as VK_1 … VK_9 do on Windows).
int positional_code(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return vk::letter(static_cast<char>('A' + (sc - SDL_SCANCODE_A)));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return vk::digit(1 + (sc - SDL_SCANCODE_1));
  if (sc == SDL_SCANCODE_0) return vk::Digit0;
  return named_key_at_usb(sc);
}

bool is_letter_position(SDL_Scancode sc) { return sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z; }

}  // namespace

int to_virtual_key(SDL_Scancode sc, SDL_Keycode sym) {
  const int positional = positional_code(sc);
  // Digits, the keypad, function and editing keys keep their place whatever the layout.
  const bool layout_decides = is_letter_position(sc) || is_punctuation_code(positional);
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
