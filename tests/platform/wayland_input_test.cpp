// The Wayland backend's pointer and touch positions: a surface coordinate, as a compositor sends
// it in 1/256 of a unit, lands on the device pixel it falls in at every scale; and which of
// wl_touch's fingers moves the crosshair.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/platform/touch/first_finger.h"
#include "runtime/platform/wayland/input.h"

namespace {

using runtime::FirstFinger;
using runtime::wayland::device_pixel;

// Every device pixel of a wide panel, at its left edge and three quarters into it, as the
// compositor rounds the surface coordinate to wl_fixed: the floor of the device position,
// where the nearest pixel would be the next one for the latter.
TEST(WaylandInput, ASurfaceCoordinateLandsOnTheDevicePixelItFallsIn) {
  for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    int wrong = 0;
    for (int pixel = 0; pixel < 3840; ++pixel) {
      for (const double into : {0.0, 0.75}) {
        const wl_fixed_t v = wl_fixed_from_double((pixel + into) / scale);
        const float got = device_pixel(v, scale);
        if (got != static_cast<float>(pixel) && wrong++ < 5) {
          ADD_FAILURE() << "at scale " << scale << ", " << wl_fixed_to_double(v)
                        << " surface units (device pixel " << pixel << " + " << into << ") gave "
                        << got;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "at scale " << scale;
  }
}

struct Case {
  double surface;
  double scale;
  float pixel;
};

// Positions between whole surface units, and outside the window (a pointer held down past its
// edge): the floor, never the nearest; within the rounding of wl_fixed of a whole pixel, that
// pixel.
TEST(WaylandInput, PositionsBetweenUnitsAndOutsideTakeTheFloor) {
  const Case cases[] = {
      {10.5, 1, 10},     {10.5, 1.5, 15},
      {11, 1.5, 16},     {0.33203125, 1.5, 0},
      {10.75, 2, 21},    {-0.5, 1, -1},
      {-0.25, 2, -1},    {1919.99609375, 1, 1919},
      {533.0, 1.5, 799}, {533.33203125, 1.5, 800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_pixel(wl_fixed_from_double(c.surface), c.scale), c.pixel)
        << c.surface << " at scale " << c.scale;
  }
}

// wl_touch's ids as the backend feeds them: a finger on another surface (a panel, a popup) is
// down without leading, and a cancel (the compositor took the touches for a gesture of its own)
// lets the next touch lead at once.
TEST(WaylandTouch, AFingerElsewhereNeverLeadsAndACancelEndsEveryTouch) {
  FirstFinger f;
  f.resting(4);  // on another surface
  EXPECT_FALSE(f.down(5)) << "a touch on the window while one rests elsewhere";
  f.up(4);
  f.up(5);
  EXPECT_TRUE(f.down(6));
  EXPECT_FALSE(f.down(7));
  EXPECT_TRUE(f.down(6)) << "the same id again is the same finger";
  f.clear();
  EXPECT_FALSE(f.leads(6));
  EXPECT_TRUE(f.down(7)) << "after a cancel, ids the compositor never lifted are gone";
}

}  // namespace
