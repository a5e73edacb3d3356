// Crosshair moves, readout placement, step keys and origin rounding.
#include "core/crosshair.h"

#include <cmath>
#include <limits>

#include "base/keys.h"
#include "core/rounding.h"

namespace core {

// Sets up, moves and labels a crosshair made of two lines and two shapes, and turns keys and
// coordinates into steps and origins. Line1.X1 and Line2.Y1 hold the centre; everything else is
// kept in step with them. Start-up places the parts around zero, and each arrow key then shifts
// them by the same amount.
void design_crosshair(Crosshair& c, runtime::Color colour) {
  c.Shape1[1].Width = 11;
  c.Shape1[1].Height = 11;
  c.Shape1[1].BorderColor = colour;
  c.Shape1[0].Width = 5;
  c.Shape1[0].Height = 5;
  c.Shape1[0].BorderColor = colour;
  c.Line2.BorderColor = colour;
  c.Line1.BorderColor = colour;
}

void start_crosshair(Crosshair& c, float window_width, float window_height) {
  c.Line1.X1 = 0;
  c.Line1.X2 = 0;
  c.Line1.Y1 = 0;
  c.Line1.Y2 = window_height;
  c.Line2.X1 = 0;
  c.Line2.X2 = window_width;
  c.Line2.Y1 = 0;
  c.Line2.Y2 = 0;
  // Half the size, rounded down, centres each shape on pixel 0: 5 wide from -2 to 2, 11 wide from
  // -5 to 5.
  c.Shape1[0].Left = -2;
  c.Shape1[0].Top = -2;
  c.Shape1[1].Left = -5;
  c.Shape1[1].Top = -5;
}

bool is_arrow(int key) {
  return key == runtime::vk::Up || key == runtime::vk::Down || key == runtime::vk::Left ||
         key == runtime::vk::Right;
}

// Both ends of a line move together, so it stays straight. Nothing here stops at the window edge:
// Left from 0 with gap 3 gives -3.
void move_crosshair(Crosshair& c, int key, std::int16_t gap) {
  const float step = static_cast<float>(gap);
  switch (key) {
    case runtime::vk::Up:
      c.Line2.Y1 = c.Line2.Y1 - step;
      c.Line2.Y2 = c.Line2.Y2 - step;
      c.Shape1[0].Top = c.Shape1[0].Top - step;
      c.Shape1[1].Top = c.Shape1[1].Top - step;
      break;
    case runtime::vk::Down:
      c.Line2.Y1 = c.Line2.Y1 + step;
      c.Line2.Y2 = c.Line2.Y2 + step;
      c.Shape1[0].Top = c.Shape1[0].Top + step;
      c.Shape1[1].Top = c.Shape1[1].Top + step;
      break;
    case runtime::vk::Left:
      c.Line1.X1 = c.Line1.X1 - step;
      c.Line1.X2 = c.Line1.X2 - step;
      c.Shape1[0].Left = c.Shape1[0].Left - step;
      c.Shape1[1].Left = c.Shape1[1].Left - step;
      break;
    case runtime::vk::Right:
      c.Line1.X1 = c.Line1.X1 + step;
      c.Line1.X2 = c.Line1.X2 + step;
      c.Shape1[0].Left = c.Shape1[0].Left + step;
      c.Shape1[1].Left = c.Shape1[1].Left + step;
      break;
    default:
      // Other keys leave the readouts where they are.
      return;
  }
  place_readouts(c);
}

void place_readouts(Crosshair& c) {
  c.Label2.Top = c.Line2.Y1 + 5.0f;
  c.Label2.Left = c.Line1.X1 + 5.0f;
  // Y sits one label height below X: with the centre at 100 and height 17, the tops are 105 and
  // 122.
  c.Label3.Top = (c.Label2.Height + c.Line2.Y1) + 5.0f;
  c.Label3.Left = c.Line1.X1 + 5.0f;
}

// Digit 0 is excluded, so a key can't set a gap that would stop the sweep from advancing.
std::optional<std::int16_t> gap_from_key(int key) {
  if (key >= runtime::vk::digit(1) && key <= runtime::vk::digit(9)) {
    return static_cast<std::int16_t>(key - runtime::vk::Digit0);
  }
  return std::nullopt;
}

// Ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
std::int32_t to_origin(float coordinate) {
  const double v = coordinate;
  if (std::isnan(v)) return 0;
  const double r = round_half_even(v);
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamping comes before the cast because converting an out-of-range double to an integer is
  // undefined.
  if (r < lo) return std::numeric_limits<std::int32_t>::min();
  if (r > hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace core
