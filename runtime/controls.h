// The retained controls of a form, with the property names the programs use.
// Properties are plain fields: the compositor compares what it painted last with what they hold
// now, so a program writes `Label2.Caption = ...` and the change shows at the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/color.h"
#include "base/text.h"

namespace runtime {

// Transparent background, left-aligned caption broken at blanks to the label's width and cut off
// below its height.
struct Label {
  std::string Caption;
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  Color ForeColor = 0;
  bool Visible = true;
  FontSpec Font;
};

// A one-pixel line from (X1, Y1) to (X2, Y2).
struct Line {
  float X1 = 0;
  float Y1 = 0;
  float X2 = 0;
  float Y2 = 0;
  Color BorderColor = 0;
  bool Visible = true;
};

// An outline with a transparent inside. The border lies inside the box, so a circle of Width n
// is n pixels across whatever its BorderWidth.
struct Shape {
  static constexpr int Rectangle = 0;
  static constexpr int Circle = 3;
  int Shape = Rectangle;
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  Color BorderColor = 0;
  std::int16_t BorderWidth = 1;
  bool Visible = true;
};

// Ticks on the window thread at most once per displayed frame while Enabled. Enabling it starts
// a new interval.
struct Timer {
  int Interval = 0;  // milliseconds
  bool Enabled = false;
  std::function<void()> handler;
};

}  // namespace runtime
