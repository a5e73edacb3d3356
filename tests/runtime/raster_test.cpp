// Pixel rules of lines, rectangles and circles: exact, and the same through any clip.
#include <gtest/gtest.h>

#include <set>

#include "base/geometry.h"
#include "runtime/raster.h"

namespace {

using runtime::Rect;
using Pixels = std::set<std::pair<int, int>>;

// Collecting into a set forgets order and repeats, so these tests compare which pixels are covered
// and do not notice a pixel plotted twice.
Pixels line(int x1, int y1, int x2, int y2, Rect clip) {
  Pixels p;
  runtime::raster_line(x1, y1, x2, y2, clip, [&](int x, int y) { p.insert({x, y}); });
  return p;
}

// Turns the rasteriser's row spans into single pixels. A span is half open: x0 = 2, x1 = 5 gives x
// = 2, 3 and 4, and x0 = x1 gives nothing.
template <typename F>
Pixels spans(F&& raster) {
  Pixels p;
  raster([&](int x0, int x1, int y) {
    for (int x = x0; x < x1; ++x) p.insert({x, y});
  });
  return p;
}

// The reference for clipping: draw with a wide clip, then drop what lies outside the narrow one.
// It holds only while the wide clip covers the narrow one.
Pixels clipped(const Pixels& all, const Rect& clip) {
  Pixels p;
  for (auto [x, y] : all) {
    if (clip.contains(x, y)) p.insert({x, y});
  }
  return p;
}

// A pointer's position in device pixels lands on the pixel it falls in, never the nearest one;
// within the slack of a whole pixel it is that pixel (fixed point a hair below it).
TEST(Raster, PixelUnderThePointer) {
  struct Case {
    double v, slack;
    float pixel;
  };
  // With slack 0.003, 300.998 is 0.002 below 301 and counts as 301, while 300.995 is 0.005 below
  // and stays 300. -0.5 gives -1, so rounding goes down, not towards zero.
  const Case cases[] = {
      {300.0, 0, 300},
      {300.3, 0, 300},
      {300.5, 0, 300},
      {300.99, 0, 300},
      {1199.5, 0, 1199},
      {-0.5, 0, -1},
      {0.0, 0, 0},
      {301.0 - 0.002, 0.003, 301},
      {301.0 + 0.002, 0.003, 301},
      {300.5, 0.003, 300},
      {300.995, 0.003, 300},
      {300.998, 0.003, 301},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::pixel_under(c.v, c.slack), c.pixel) << c.v << " slack " << c.slack;
  }
}

TEST(Raster, LineIncludesBothEndsAndIsSymmetric) {
  const Rect big{-100, -100, 400, 400};
  const auto l = line(0, 0, 10, 3, big);
  // The line is longer in x, so it has one pixel for each column from 0 to 10.
  EXPECT_EQ(l.size(), 11u);
  EXPECT_TRUE(l.count({0, 0}) && l.count({10, 3}));
  EXPECT_EQ(l, line(10, 3, 0, 0, big));
  EXPECT_EQ(line(5, 5, 5, 5, big), (Pixels{{5, 5}}));
}

TEST(Raster, LineThroughAnyClipGivesTheSamePixels) {
  // This ends at 1999 both ways, so the lines to 16000 and 3000 are cut in the reference too. That
  // does no harm because the clips below lie well inside it.
  const Rect big{-1000, -1000, 3000, 3000};
  const std::vector<std::array<int, 4>> lines = {
      {0, 0, 100, 37}, {-50, 20, 300, -90}, {7, 200, 9, -300}, {0, 0, 0, 16000}, {3, 4, 3000, 4}};
  const std::vector<Rect> clips = {{0, 0, 64, 64}, {10, 5, 3, 200}, {-20, -20, 50, 50}};
  for (const auto& l : lines) {
    const auto all = line(l[0], l[1], l[2], l[3], big);
    for (const auto& c : clips) {
      EXPECT_EQ(line(l[0], l[1], l[2], l[3], c), clipped(all, c))
          << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
    }
  }
}

TEST(Raster, RectangleOutlineWithBorderInsideTheBox) {
  const Rect box{-2, -2, 5, 5};
  const Rect everywhere{-10, -10, 20, 20};
  const auto one = spans([&](auto&& f) { runtime::raster_rect_outline(box, 1, everywhere, f); });
  EXPECT_EQ(one.size(), 16u);  // 5 x 5 minus the 3 x 3 inside
  EXPECT_TRUE(one.count({-2, -2}) && one.count({2, 2}) && !one.count({0, 0}));
  const auto two = spans([&](auto&& f) { runtime::raster_rect_outline(box, 2, everywhere, f); });
  EXPECT_EQ(two.size(), 24u);  // only the middle pixel stays clear
}

TEST(Raster, CircleMatchesTheDistanceRuleAndStaysInItsBox) {
  for (int n : {2, 3, 10, 101, 500}) {
    for (int border : {1, 3, 6}) {
      const Rect box{7, -3, n, n};
      const Rect everywhere{-1000, -1000, 3000, 3000};
      const auto got =
          spans([&](auto&& f) { runtime::raster_circle_outline(box, border, everywhere, f); });
      Pixels want;
      // The rule is measured at pixel centres, with the outer edge excluded and the inner one
      // included. For n = 3 and border 1, r is 1.5 and inner 0.5: a corner has d2 = 2 < 2.25 and
      // is drawn, the middle has d2 = 0 < 0.25 and is not.
      const double c = n / 2.0;
      const double r = n / 2.0;
      // A border wider than the radius gives a filled disc: n = 2 with border 3 would make this
      // -2, whose square would wrongly leave a hole.
      const double inner = std::max(0.0, r - border);
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          const double d2 = (x + 0.5 - c) * (x + 0.5 - c) + (y + 0.5 - c) * (y + 0.5 - c);
          if (d2 < r * r && d2 >= inner * inner) want.insert({box.x + x, box.y + y});
        }
      }
      EXPECT_EQ(got, want) << "n=" << n << " border=" << border;
      const Rect clip{box.x + n / 3, box.y + 1, n / 2 + 1, n / 4 + 1};
      EXPECT_EQ(spans([&](auto&& f) { runtime::raster_circle_outline(box, border, clip, f); }),
                clipped(want, clip));
    }
  }
}

}  // namespace
