// The keys a program offers where there is no keyboard (the browser's key palette on a touch
// screen): each key's code, what it does in a few words, and whether holding it repeats it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "base/keys.h"

namespace app {

struct PaletteKey {
  int vk = 0;             // the key's Windows virtual-key code; its name comes from key_names
  std::string_view what;  // the button's second line
  bool repeats = false;   // held, it repeats as a held key does (the steps)
};

// The keys both editions act on alike, in their help's order: the crosshair's moves, its step
// and its origin; the background's presets and steps. A step's sign stays on its colour's line.
inline constexpr std::array<PaletteKey, 14> kCrosshairKeys = {{
    {runtime::vk::Up, "move up", true},
    {runtime::vk::Down, "move down", true},
    {runtime::vk::Left, "move left", true},
    {runtime::vk::Right, "move right", true},
    {runtime::vk::digit(1), "step 1"},
    {runtime::vk::digit(2), "step 2"},
    {runtime::vk::digit(3), "step 3"},
    {runtime::vk::digit(4), "step 4"},
    {runtime::vk::digit(5), "step 5"},
    {runtime::vk::digit(6), "step 6"},
    {runtime::vk::digit(7), "step 7"},
    {runtime::vk::digit(8), "step 8"},
    {runtime::vk::digit(9), "step 9"},
    {runtime::vk::letter('Z'), "origin here"},
}};
inline constexpr std::array<PaletteKey, 14> kBackgroundKeys = {{
    {runtime::vk::letter('Q'), "back red"},
    {runtime::vk::letter('W'), "back green"},
    {runtime::vk::letter('E'), "back blue"},
    {runtime::vk::letter('R'), "back yellow"},
    {runtime::vk::letter('T'), "back magenta"},
    {runtime::vk::letter('Y'), "back cyan"},
    {runtime::vk::letter('U'), "back white"},
    {runtime::vk::letter('I'), "back black"},
    {runtime::vk::letter('S'), "back red\u00a0+", true},
    {runtime::vk::letter('X'), "back red\u00a0\u2212", true},
    {runtime::vk::letter('D'), "back green\u00a0+", true},
    {runtime::vk::letter('C'), "back green\u00a0\u2212", true},
    {runtime::vk::letter('F'), "back blue\u00a0+", true},
    {runtime::vk::letter('V'), "back blue\u00a0\u2212", true},
}};

// The keys of `parts`, one part after the other.
template <std::size_t... N>
constexpr std::array<PaletteKey, (N + ...)> joined(const std::array<PaletteKey, N>&... parts) {
  std::array<PaletteKey, (N + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(parts.begin(), parts.end(), at)), ...);
  return out;
}

}  // namespace app
