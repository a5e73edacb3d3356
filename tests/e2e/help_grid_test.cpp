// ostiv23 for real on Xvfb: the key help, the pattern grid and the centre finder, read back from
// the X server's screen and compared with the headless frame after the same keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/keys.h"
#include "fixture.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using runtime::Color;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;
namespace vk = runtime::vk;

using Headless = testing_support::Harness<full::Ostiv>;

// Both arms of the crosshair must reach their far ends; column 1023 is the last one on a 1024-wide
// screen.
bool painted(const Frame& f) { return f.at(0, f.height() - 1) == kRed && f.at(1023, 0) == kRed; }

// The box is not clipped to the frame, so callers must keep it inside. Its right and bottom edges
// are exclusive: x 0 with width 99 covers columns 0 to 98.
long white_in(const Frame& f, const runtime::Rect& box) {
  long n = 0;
  for (int y = box.y; y < box.bottom(); ++y) {
    for (int x = box.x; x < box.right(); ++x) n += f.at(x, y) == kWhite ? 1 : 0;
  }
  return n;
}

std::string program() { return e2e::program_path("ostiv23"); }

class HelpGridE2e : public e2e::E2eTest {};

TEST_F(HelpGridE2e, F1PrintsTheHelpFromOneHundredOneHundred) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  Headless expected;
  expected.key(vk::F1);
  expected.settle();
  const int line = expected.text.metrics({"돋움체", 16, true}).line_height;

  app.key("F1");
  // The first line, then the whole help as the headless frame shows it.
  ASSERT_TRUE(app.eventually(
      [&](const Frame& f) {
        return white_in(f, {100, 100, 500, line}) > 100;
      },
      "the help's first line at (100, 100)", 3s));
  ASSERT_TRUE(app.shows(expected.frame(), "all 18 help lines"));
  EXPECT_EQ(white_in(app.grab(), {0, 50, 99, 500}), 0) << "nothing left of x = 100";
}

TEST_F(HelpGridE2e, PDrawsTheNumberedGrid) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  Headless expected;
  expected.key('P');
  app.key("p");
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) { return f.at(16, 300) == kRed && f.at(1008, 700) == kRed; },
      "grid lines"));
  ASSERT_TRUE(app.shows(expected.frame(), "the grid as drawn headless"));
  const Frame grid = app.grab();
  EXPECT_EQ(grid.at(0, 300), kRed);
  EXPECT_EQ(grid.at(40, 55), RGB(0, 0, 0)) << "a pixel no digit writes";
  EXPECT_EQ(grid.at(38, 50), kRed) << "row 03's units digit";
  EXPECT_EQ(grid.at(38, 56), kCyan) << "column 02's units digit";
  app.key("p");
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) { return f.at(16, 300) == RGB(0, 0, 0) && f.at(0, 300) == kRed; },
      "the grid cleared and the crosshair back"));
}

TEST_F(HelpGridE2e, LShowsTheRingAroundTheCentre) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  // Step 8 reaches the centre of 1024 x 768 in few keys: 64 x 8 = 512 and 48 x 8 = 384. The step
  // then goes back to 1.
  std::vector<std::string> moves = {"8"};
  for (int i = 0; i < 64; ++i) moves.push_back("Right");
  for (int i = 0; i < 48; ++i) moves.push_back("Down");
  moves.push_back("1");
  app.keys(moves);
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) { return f.at(512, 300) == kRed && f.at(300, 384) == kRed; },
      "the crosshair at (512, 384)"));
  app.key("l");
  // A white ring crossing row 380 on both sides of the centre and column 505 above and below,
  // clear of the readouts beside the centre.
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        // All four strips must hold white in the same grab. They run from 11 or 12 to 250 pixels
        // out from (512, 384), and lie off the red lines on row 384 and column 512.
        return white_in(f, {262, 380, 240, 1}) > 0 && white_in(f, {524, 380, 239, 1}) > 0 &&
               white_in(f, {505, 134, 1, 240}) > 0 && white_in(f, {505, 395, 1, 240}) > 0;
      },
      "the ring around the centre"));
  // No further key is sent: the ring has to go by itself, hence the longer deadline.
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        return white_in(f, {262, 380, 240, 1}) == 0 && white_in(f, {524, 380, 239, 1}) == 0;
      },
      "the ring gone at the end", 30s));
}

}  // namespace
