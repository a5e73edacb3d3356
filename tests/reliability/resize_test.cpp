// The display changing size while a program runs, on the headless backend: the frame, the form
// and Screen follow it, the background covers the new area, the grid spans the new extent, and a
// change in the middle of a nested animation or sweep breaks nothing.
#include <gtest/gtest.h>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"
#include "tests/fuzz/invariants.h"

namespace {

using namespace testing_support::colours;
using namespace std::chrono_literals;
using runtime::RGB;
namespace vk = runtime::vk;

template <typename Program>
constexpr bool kHasGrid = requires(Program& p) {
  p.patterndraw();
};

template <typename Program>
void expect_follows(testing_support::Harness<Program>& h, int w, int h_px) {
  EXPECT_EQ(h.frame().width(), w);
  EXPECT_EQ(h.frame().height(), h_px);
  EXPECT_EQ(h.rt.Screen.Width, static_cast<float>(w * 15));
  EXPECT_EQ(h.rt.Screen.Height, static_cast<float>(h_px * 15));
  EXPECT_EQ(h.program.Me.Width, h.rt.Screen.Width);
  EXPECT_EQ(h.program.Me.Height, h.rt.Screen.Height);
  EXPECT_EQ(fuzz::broken_invariants(h.program), "");
}

// Bigger, smaller, one pixel and back: after each, Q paints every corner of the new screen red.
template <typename Program>
void resizes_follow_the_display() {
  testing_support::Harness<Program> h(1024, 768);
  const std::pair<int, int> sizes[] = {{1920, 1080}, {800, 600}, {1, 1}, {333, 777}, {1024, 768}};
  for (auto [w, hh] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hh));
    h.platform.resize(w, hh);
    h.key('I');
    h.key('Q');
    h.frames(2);
    expect_follows(h, w, hh);
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, hh - 1}, {w - 1, hh - 1}}) {
      if (x == 0 && y == 0) continue;  // the crosshair crosses there
      EXPECT_EQ(h.pixel(x, y), kRed) << x << "," << y;
    }
  }
}

TEST(DisplayResize, FullEditionFollowsTheDisplay) { resizes_follow_the_display<full::Ostiv>(); }
TEST(DisplayResize, CompactEditionFollowsTheDisplay) {
  resizes_follow_the_display<compact::Ostiv>();
}

TEST(DisplayResize, GridDrawnAfterAChangeSpansTheNewExtent) {
  if constexpr (!kHasGrid<full::Ostiv>) {
    GTEST_SKIP() << "the full edition has no pattern grid in this build";
  } else {
    testing_support::Harness<full::Ostiv> h(640, 480);
    h.platform.resize(1280, 720);
    h.key('P');
    h.frames(2);
    expect_follows(h, 1280, 720);
    // Lines every 16 pixels in the line colour right to the new edges.
    EXPECT_EQ(h.pixel(1264, 700), kRed);
    EXPECT_EQ(h.pixel(1000, 704), kRed);
    EXPECT_NE(h.pixel(1265, 701), kRed);
  }
}

// Changes in the middle of the centre finder, the dimming and the compact sweep, nested twice.
TEST(DisplayResize, ChangesDuringNestedAnimationsBreakNothing) {
  testing_support::on_program_stack([] {
    {
      testing_support::Harness<full::Ostiv> h(320, 240);
      h.platform.push_key('A');
      for (int i = 0; i < 3; ++i) h.platform.push_key('L', 10ms * i);
      h.platform.resize(640, 480, 100ms);
      h.platform.push_key('P', 150ms);
      h.platform.resize(16, 9, 200ms);
      h.platform.resize(200, 100, 2s);
      h.advance(10s);
      expect_follows(h, 200, 100);
      h.key(vk::Escape);
      EXPECT_TRUE(h.ended());
    }
    {
      testing_support::Harness<compact::Ostiv> h(320, 240);
      h.platform.push_key('A');
      h.platform.push_key('A', 50ms);
      h.platform.resize(640, 480, 100ms);
      h.platform.resize(2, 3, 1s);
      h.platform.resize(300, 200, 3s);
      h.platform.push_key(vk::Escape, 60s);
      while (!h.rt.ended() && h.rt.step() != runtime::Runtime::Step::Idle) {
      }
      EXPECT_TRUE(h.ended());
      expect_follows(h, 300, 200);
    }
  });
}

}  // namespace
