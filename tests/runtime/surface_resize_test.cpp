// The drawing surface changing size under what was drawn: the drawing stays where it was as far as
// the new size reaches, the rest shows the background, and a frame still holding the old pixels
// keeps them.
#include <gtest/gtest.h>

#include "runtime/surface.h"

namespace {

using runtime::Pixel;
using runtime::Rect;
using runtime::Surface;

constexpr Pixel kBack = 0x000010;
constexpr Pixel kInk = 0xff0000;

TEST(SurfaceResize, DrawingStaysInPlaceAndNewAreaIsBackground) {
  Surface s;
  s.resize(100, 80);
  s.set_background(kBack);
  for (auto [x, y] : {std::pair{0, 0}, {99, 79}, {40, 30}, {70, 10}}) s.set(x, y, kInk);
  s.take_changes();
  const auto old_pixels = s.pixels();

  s.resize(60, 50);  // smaller: (99, 79) and (70, 10) fall outside
  EXPECT_EQ(s.at(0, 0), kInk);
  EXPECT_EQ(s.at(40, 30), kInk);
  EXPECT_EQ(s.at(59, 10), kBack);
  EXPECT_EQ(s.bounds(), (Rect{0, 0, 60, 50}));
  EXPECT_FALSE(s.take_changes().empty()) << "what was kept is shown again";
  EXPECT_EQ((*old_pixels)[79 * 100 + 99], kInk) << "a frame holding the old pixels keeps them";

  s.resize(200, 150);  // larger: the kept drawing where it was, background everywhere else
  EXPECT_EQ(s.at(0, 0), kInk);
  EXPECT_EQ(s.at(40, 30), kInk);
  for (auto [x, y] : {std::pair{99, 79}, {70, 10}, {199, 149}, {150, 20}, {20, 120}}) {
    EXPECT_EQ(s.at(x, y), kBack) << x << "," << y;
  }
  s.set(199, 149, kInk);  // drawing reaches the new far corner, and the old pixels stay
  EXPECT_EQ(s.at(199, 149), kInk);
  EXPECT_EQ(s.at(40, 30), kInk);
  EXPECT_EQ(s.at(100, 100), kBack);

  s.set_background(kBack);  // a new background still erases all of it
  EXPECT_EQ(s.at(40, 30), kBack);
  EXPECT_TRUE(s.empty());
}

TEST(SurfaceResize, NothingDrawnStaysNothing) {
  Surface s;
  s.resize(10, 10);
  s.resize(20, 20);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.pixels(), nullptr);
}

}  // namespace
