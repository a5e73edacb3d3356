// The crosshair both editions draw: two lines, two markers and the X/Y readouts, moved by the
// arrow keys in single precision and never clamped to the screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "runtime/controls.h"

namespace core {

// The controls that make up the crosshair; the centre is (Line1.X1, Line2.Y1).
struct Crosshair {
  runtime::Line& Line1;                   // vertical
  runtime::Line& Line2;                   // horizontal
  std::array<runtime::Shape, 2>& Shape1;  // inner 5 x 5, outer 11 x 11
  runtime::Label& Label2;                 // X readout
  runtime::Label& Label3;                 // Y readout
};

// The design: the inner marker 5 x 5 and the outer 11 x 11, lines and markers in `colour`.
void design_crosshair(Crosshair& c, runtime::Color colour);

// Start-up: the vertical line down the left edge and the horizontal one along the top, their far
// ends at the window's size in twips written as pixels (so they run on past the screen), both
// markers centred on pixel (0, 0).
void start_crosshair(Crosshair& c, float window_width, float window_height);

bool is_arrow(int key);

// Up, Down, Left or Right: the line and both markers move by `gap`, then the readouts follow.
void move_crosshair(Crosshair& c, int key, std::int16_t gap);

// Readouts beside the centre: X at (x + 5, y + 5), Y directly under it.
void place_readouts(Crosshair& c);

// The digit keys 1 … 9 of the main keyboard; nothing else sets the step.
std::optional<std::int16_t> gap_from_key(int key);

// An origin from a centre coordinate: the nearest integer, halves to the even one (10.5 gives
// 10, 11.5 gives 12, -2.5 gives -2). The origin is 32 bits wide and saturates, so no centre the
// arrow keys or the mouse can reach makes it fail.
std::int32_t to_origin(float coordinate);

}  // namespace core
