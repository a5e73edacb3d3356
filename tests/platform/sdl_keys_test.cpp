// The SDL key translation: letters as the layout labels them, digits and the keypad by position.
#include "runtime/platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include "base/keys.h"

namespace {

using runtime::to_virtual_key;
namespace vk = runtime::vk;

struct Case {
  const char* what;
  SDL_Scancode sc;  // where the key is (US positions)
  // For printable characters SDL's keycode is the Unicode value, so 0xE9 below is é and 0x0430 a
  // Cyrillic letter.
  SDL_Keycode sym;  // what the layout gives there
  // 0 means that the key has no virtual key code.
  int expected;
};

TEST(SdlKeys, FollowsTheLayoutForLettersAndThePositionForDigits) {
  // Rows sharing a scancode show which input decides. The semicolon position gives M when the
  // layout puts m there, but with ö, which is no Latin letter, it falls back to OemSemicolon. The
  // digit row ignores the symbol: & on the position of 1 is still digit 1. Keypad 1 without Num
  // Lock arrives as SDLK_END and must not turn into the End key.
  const Case cases[] = {
      {"US Z", SDL_SCANCODE_Z, SDLK_z, vk::letter('Z')},
      {"German Z (US Y position)", SDL_SCANCODE_Y, SDLK_z, vk::letter('Z')},
      {"German Y (US Z position)", SDL_SCANCODE_Z, SDLK_y, vk::letter('Y')},
      {"French A (US Q position)", SDL_SCANCODE_Q, SDLK_a, vk::letter('A')},
      {"French Q (US A position)", SDL_SCANCODE_A, SDLK_q, vk::letter('Q')},
      {"French Z (US W position)", SDL_SCANCODE_W, SDLK_z, vk::letter('Z')},
      {"French W (US Z position)", SDL_SCANCODE_Z, SDLK_w, vk::letter('W')},
      {"French M (US ; position)", SDL_SCANCODE_SEMICOLON, SDLK_m, vk::letter('M')},
      {"French , (US M position)", SDL_SCANCODE_M, SDLK_COMMA, vk::OemComma},
      {"French digit row 1 gives &", SDL_SCANCODE_1, SDLK_AMPERSAND, vk::digit(1)},
      {"French digit row 2 gives é", SDL_SCANCODE_2, 0xE9, vk::digit(2)},
      {"French digit row 9 gives ç", SDL_SCANCODE_9, 0xE7, vk::digit(9)},
      {"French digit row 0 gives à", SDL_SCANCODE_0, 0xE0, vk::Digit0},
      {"keypad 5 stays keypad", SDL_SCANCODE_KP_5, SDLK_KP_5, vk::numpad(5)},
      {"keypad 1 without Num Lock", SDL_SCANCODE_KP_1, SDLK_END, vk::numpad(1)},
      {"Cyrillic on the F position", SDL_SCANCODE_F, 0x0430, vk::letter('F')},
      {"German ö keeps its position", SDL_SCANCODE_SEMICOLON, 0xF6, vk::OemSemicolon},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, vk::function(1)},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, vk::Escape},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, vk::Left},
      {"unknown key", SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
  };
  // The translation gets both values as arguments, so no window, event or installed layout is
  // needed.
  for (const Case& c : cases) EXPECT_EQ(to_virtual_key(c.sc, c.sym), c.expected) << c.what;
}

}  // namespace
