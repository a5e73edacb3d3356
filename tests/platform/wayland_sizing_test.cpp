// The Wayland window's sizes: a buffer of the output's device pixels shown through a viewport at
// the logical size the compositor gives, whatever the scale, and where no viewport can be had the
// sizes that tell the start-up warning that the compositor scales.
#include <gtest/gtest.h>

#include "runtime/platform/wayland/window.h"

namespace {

using runtime::wayland::Output;
using runtime::wayland::scale_for_logical;
using runtime::wayland::size_window;
using runtime::wayland::Sizing;
using runtime::wayland::stretched_side;

Output output(int width, int height, int integer_scale, int logical_width, int logical_height,
              int transform = WL_OUTPUT_TRANSFORM_NORMAL) {
  Output o;
  o.current = {width, height, 60};
  o.scale = integer_scale;
  o.logical_width = logical_width;
  o.logical_height = logical_height;
  o.transform = transform;
  return o;
}

struct Case {
  const char* what;
  Output out;
  int logical_width, logical_height;  // from the configure, 0 when left to the client
  double fractional;                  // from wp_fractional_scale_v1, 0 when none
  bool viewporter;
  int buffer_width, buffer_height, buffer_scale, shown_width, shown_height;
};

TEST(WaylandSizing, BufferIsTheOutputsDevicePixels) {
  const Case cases[] = {
      {"scale 1", output(1024, 768, 1, 1024, 768), 1024, 768, 0, true, 1024, 768, 1, 1024, 768},
      {"scale 2", output(1600, 1200, 2, 800, 600), 800, 600, 0, true, 1600, 1200, 1, 1600, 1200},
      {"1.5 from xdg-output, logical 800x533.33 rounded by the compositor",
       output(1200, 800, 2, 800, 533), 800, 533, 0, true, 1200, 800, 1, 1200, 800},
      {"1.75 with neither logical side whole", output(1400, 900, 2, 800, 514), 800, 514, 0, true,
       1400, 900, 1, 1400, 900},
      {"1.25 from wp_fractional_scale_v1, no xdg-output", output(2560, 1600, 2, 0, 0), 2048, 1280,
       1.25, true, 2560, 1600, 1, 2560, 1600},
      {"size left to the client: the whole output", output(1920, 1080, 2, 1280, 720), 0, 0, 0, true,
       1920, 1080, 1, 1920, 1080},
      {"output turned by 90 degrees", output(1200, 1920, 1, 1920, 1200, WL_OUTPUT_TRANSFORM_90),
       1920, 1200, 0, true, 1920, 1200, 1, 1920, 1200},
      {"a window smaller than the output, at 1.5", output(1920, 1080, 2, 1280, 720), 640, 360, 0,
       true, 960, 540, 1, 960, 540},
      {"no viewporter, integer scale: a whole buffer scale fits", output(1600, 1200, 2, 800, 600),
       800, 600, 0, false, 1600, 1200, 2, 1600, 1200},
      {"no viewporter at 1.5: the buffer scale 2 is scaled down to the device pixels",
       output(1200, 800, 2, 800, 533), 800, 533, 0, false, 1600, 1066, 2, 1200, 800},
      // sway 1.7 cuts 1092.8x614.4 to 1092x614 and draws it on 1365x768 device pixels: a buffer
      // of the mode would be squeezed by a column.
      {"1366x768 at 1.25, logical size cut", output(1366, 768, 2, 1092, 614), 1092, 614, 0, true,
       1365, 768, 1, 1365, 768},
      {"2560x1600 at 1.75, logical size cut", output(2560, 1600, 2, 1462, 914), 1462, 914, 0, true,
       2559, 1600, 1, 2559, 1600},
      {"1024x768 at 3, logical size cut", output(1024, 768, 3, 341, 256), 341, 256, 0, true, 1023,
       768, 1, 1023, 768},
      {"size left to the client on a cut logical size: the output's logical size",
       output(1366, 768, 2, 1092, 614), 0, 0, 0, true, 1365, 768, 1, 1365, 768},
  };
  for (const Case& c : cases) {
    const Sizing s =
        size_window(c.logical_width, c.logical_height, &c.out, c.fractional, c.viewporter);
    EXPECT_EQ(s.buffer_width, c.buffer_width) << c.what;
    EXPECT_EQ(s.buffer_height, c.buffer_height) << c.what;
    EXPECT_EQ(s.buffer_scale, c.buffer_scale) << c.what;
    EXPECT_EQ(s.shown_width, c.shown_width) << c.what;
    EXPECT_EQ(s.shown_height, c.shown_height) << c.what;
    EXPECT_EQ(s.viewport, c.viewporter) << c.what;
    if (c.logical_width > 0) {
      EXPECT_EQ(s.logical_width, c.logical_width) << c.what;
    }
  }
}

// The scale a compositor set, read back from the logical size it made: what the user typed, not
// the mode over the cut logical size.
TEST(WaylandSizing, ScaleFromTheLogicalSizeIsTheCompositorsOwn) {
  const struct {
    int mode_width, mode_height, logical_width, logical_height;
    double scale;
  } cases[] = {
      {1024, 768, 1024, 768, 1},
      {1920, 1080, 960, 540, 2},
      {1366, 768, 1092, 614, 1.25},
      {1366, 768, 910, 512, 1.5},
      {1366, 768, 455, 256, 3},
      {1024, 768, 682, 512, 1.5},
      {1024, 768, 341, 256, 3},
      {2560, 1600, 1462, 914, 1.75},
      {1200, 800, 800, 533, 1.5},
      {1400, 900, 800, 514, 1.75},
      {2560, 1600, 2048, 1280, 1.25},
      // A compositor that rounds: 1366 / 1.5 = 910.67 made 911.
      {1366, 768, 911, 512, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(
        scale_for_logical(c.mode_width, c.mode_height, c.logical_width, c.logical_height), c.scale)
        << c.mode_width << "x" << c.mode_height << " as " << c.logical_width << "x"
        << c.logical_height;
  }
  // No plain number makes both sides: the ratio of the widths.
  EXPECT_DOUBLE_EQ(scale_for_logical(1000, 1000, 999, 500), 1000.0 / 999.0);
}

// A colour buffer stretched by a power of two covers the device pixels exactly in a fixed-point
// transform; an odd side is not stretched at all, and the stretch stays within 16.16.
TEST(WaylandSizing, ColourBufferSideIsTheDeviceSideOverItsLargestPowerOfTwo) {
  const struct {
    int device, side;
  } cases[] = {{1920, 15}, {1080, 135},  {7680, 15},   {4320, 135}, {1200, 75},
               {800, 25},  {1365, 1365}, {768, 3},     {1024, 1},   {1, 1},
               {0, 1},     {1 << 16, 2}, {3 << 20, 96}};
  for (const auto& c : cases) EXPECT_EQ(stretched_side(c.device), c.side) << c.device;
}

}  // namespace
