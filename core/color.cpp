// Background presets and step keys.
#include "core/color.h"

#include "base/keys.h"

namespace core {

// Translates key codes into background presets and component steps without touching any state, and
// returns nullopt for other keys so that Ostiv::key_action can try its next test.
std::optional<Components> background_preset(int key) {
  switch (key) {
    case 'Q':
      return Components{255, 0, 0};
    case 'W':
      return Components{0, 255, 0};
    case 'E':
      return Components{0, 0, 255};
    case 'R':
      return Components{255, 255, 0};
    case 'T':
      return Components{255, 0, 255};
    case 'Y':
      return Components{0, 255, 255};
    case 'U':
      return Components{255, 255, 255};
    case 'I':
      return Components{0, 0, 0};
    default:
      return std::nullopt;
  }
}

// The amount comes later from apply_step: with gap 5, S takes red from 253 to 255.
std::optional<Step> background_step(int key) {
  switch (key) {
    case 'S':
      return Step{0, true};
    case 'X':
      return Step{0, false};
    case 'D':
      return Step{1, true};
    case 'C':
      return Step{1, false};
    case 'F':
      return Step{2, true};
    case 'V':
      return Step{2, false};
    default:
      return std::nullopt;
  }
}

}  // namespace core
