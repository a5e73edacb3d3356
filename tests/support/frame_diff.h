// Frames compared pixel for pixel, for golden images and screens read back from a display: how
// many pixels differ, the first of them with both colours, and a picture of where.
#pragma once

#include <string>

#include "base/color.h"
#include "base/frame.h"

namespace testing_support {

struct FrameDiff {
  int actual_width = 0, actual_height = 0;
  int expected_width = 0, expected_height = 0;
  long differing = 0;              // pixels that differ, when the sizes agree
  int first_x = -1, first_y = -1;  // the first of them in reading order
  runtime::Color first_actual = 0, first_expected = 0;

  bool same_size() const {
    return actual_width == expected_width && actual_height == expected_height;
  }
  bool same() const { return same_size() && differing == 0; }
};

FrameDiff compare_frames(const runtime::Frame& actual, const runtime::Frame& expected);

// "" when the frames are the same; otherwise both sizes, or how many pixels differ and the first
// with both colours.
std::string describe(const FrameDiff& diff);

// "RGB(r, g, b)".
std::string describe_color(runtime::Color c);

// The larger of both sizes: every differing pixel, and every pixel only one frame has, in
// magenta; the rest a dark copy of the expected frame, so the differences stand out in context.
runtime::Frame difference_image(const runtime::Frame& actual, const runtime::Frame& expected);

}  // namespace testing_support
