// Colour rules both editions share: steps by `gap` with clamping, and the background presets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace core {

// component + gap in 16-bit arithmetic; above 255 becomes 255.
constexpr std::int16_t step_up(std::int16_t component, std::int16_t gap) {
  const auto sum = static_cast<std::int16_t>(component + gap);
  return sum > 255 ? std::int16_t{255} : sum;
}

// component - gap; below 0 becomes 0.
constexpr std::int16_t step_down(std::int16_t component, std::int16_t gap) {
  const auto difference = static_cast<std::int16_t>(component - gap);
  return difference < 0 ? std::int16_t{0} : difference;
}

struct Components {
  std::int16_t red;
  std::int16_t green;
  std::int16_t blue;
};

// Q W E R T Y U I: red, green, blue, yellow, magenta, cyan, white, black.
std::optional<Components> background_preset(int key);

// Which component a step key changes and in which direction (the full edition's G/B, H/N, J/M
// for the line colour work the same way on its other colour).
struct Step {
  int component;  // 0 red, 1 green, 2 blue
  bool up;
};
// S X D C F V.
std::optional<Step> background_step(int key);

// Applies a step to one of three components.
inline void apply_step(const Step& step, std::int16_t gap, std::int16_t& red, std::int16_t& green,
                       std::int16_t& blue) {
  std::int16_t& c = step.component == 0 ? red : step.component == 1 ? green : blue;
  c = step.up ? step_up(c, gap) : step_down(c, gap);
}

}  // namespace core
