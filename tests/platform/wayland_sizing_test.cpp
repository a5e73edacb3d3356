// The Wayland window's sizes: a buffer of the output's device pixels shown through a viewport at
// the logical size the compositor gives, whatever the scale, and where no viewport can be had the
// sizes that tell the start-up warning that the compositor scales.
#include <gtest/gtest.h>

#include "runtime/platform/wayland/window.h"

namespace {

using runtime::wayland::Output;
using runtime::wayland::size_window;
using runtime::wayland::Sizing;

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

}  // namespace
