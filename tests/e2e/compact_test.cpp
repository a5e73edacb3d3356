// ostiv, the compact edition, for real on Xvfb: the first screen, the key-help label, the
// blocking sweep and Esc, and letters on a French keyboard, read back from the X
// server's screen.
#include <gtest/gtest.h>

#include <string>

#include "base/geometry.h"
#include "base/keys.h"
#include "compact/ostiv.h"
#include "fixture.h"
#include "process.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using e2e::ExitStatus;
using runtime::Color;
using runtime::Frame;
using runtime::Rect;
using runtime::RGB;
using namespace std::chrono_literals;
using Headless = testing_support::Harness<compact::Ostiv>;

const Rect kHelpBox{50, 36, 224, 599};
const Rect kReadoutBox{651, 585, 148, 13};

class CompactE2e : public e2e::E2eTest {};

std::string program() { return e2e::program_path("ostiv"); }
bool painted(const Frame& f) { return f.at(0, 300) == kRed && f.at(300, 0) == kRed; }

long count(const Frame& f, Color c, const Rect& box) {
  long n = 0;
  const Rect r = runtime::intersect(box, f.bounds());
  for (int y = r.y; y < r.bottom(); ++y) {
    for (int x = r.x; x < r.right(); ++x) n += f.at(x, y) == c ? 1 : 0;
  }
  return n;
}

// One colour everywhere but in the colour readout's box: the marks are hidden.
bool uniform_outside_readout(const Frame& f, Color& colour) {
  colour = f.at(0, 300);
  for (int y = 0; y < f.height(); ++y) {
    for (int x = 0; x < f.width(); ++x) {
      if (!kReadoutBox.contains(x, y) && f.at(x, y) != colour) return false;
    }
  }
  return true;
}

TEST_F(CompactE2e, FirstScreenAndKeyHelpAreTheRuntimesFrames) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  const Frame first = app.grab();
  EXPECT_EQ(first.at(0, 767), kRed);
  EXPECT_EQ(first.at(1023, 0), kRed);
  EXPECT_EQ(first.at(512, 384), kBlack);
  EXPECT_GT(count(first, kRed, {10, 10, 93, 34}), 20) << "red X/Y readouts";
  EXPECT_GT(count(first, RGB(255, 255, 255), kReadoutBox), 20) << "white colour readout";
  EXPECT_EQ(count(first, kGreen, first.bounds()), 0) << "the key help starts hidden";
  Headless expected;
  EXPECT_TRUE(e2e::same_image(first, expected.frame(), "first-screen"));

  app.key("F1");
  ASSERT_TRUE(app.eventually([](const Frame& f) { return count(f, kGreen, kHelpBox) > 500; },
                             "green key help"));
  const Frame help = app.grab();
  EXPECT_EQ(count(help, kGreen, help.bounds()), count(help, kGreen, kHelpBox))
      << "green only inside the label's box";
  expected.key(runtime::vk::F1);
  EXPECT_TRUE(e2e::same_image(help, expected.frame(), "key-help"));

  app.key("F1");
  ASSERT_TRUE(app.eventually([](const Frame& f) { return count(f, kGreen, f.bounds()) == 0; },
                             "key help hidden again"));
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
}

TEST_F(CompactE2e, SweepRunsThroughRedGreenAndBlueAndEndsBlack) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  app.key("a");
  // Sample the screen while the sweep runs: each sample is one colour with the marks hidden,
  // and the channels come in the order red, green, blue.
  int stage = 0;  // 0 red, 1 green, 2 blue
  bool saw[3] = {false, false, false};
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < deadline && !saw[2]) {
    const Frame f = app.grab();
    Color c = 0;
    if (!uniform_outside_readout(f, c)) continue;  // between the sweep's end and the next grab
    const int r = runtime::red_of(c), g = runtime::green_of(c), b = runtime::blue_of(c);
    const int lit = (r > 0) + (g > 0) + (b > 0);
    ASSERT_LE(lit, 1) << "one channel at a time: " << e2e::describe_color(c);
    const int channel = r > 0 ? 0 : g > 0 ? 1 : b > 0 ? 2 : -1;
    if (channel < 0) continue;
    ASSERT_GE(channel, stage) << "channels out of order: " << e2e::describe_color(c);
    stage = channel;
    saw[channel] = true;
  }
  EXPECT_TRUE(saw[0] && saw[1] && saw[2]);
  // At gap 1 the sweep ends black with the marks shown again: the first screen.
  Headless expected;
  ASSERT_TRUE(app.shows(expected.frame(), "the first screen back after the sweep", 90s));
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
}

TEST_F(CompactE2e, EscEndsTheProgramInTheMiddleOfASweep) {
  App& app = start(program());
  ASSERT_TRUE(app.wait_ready(painted));
  app.key("a");
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) { return f.at(0, 300) != kRed && runtime::red_of(f.at(512, 384)) > 0; },
      "the sweep under way"));
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
}

// Letters act as the keyboard layout labels them; the digit row sets the step by position, even
// where the layout puts symbols on it. xdotool sends the key that carries the keysym named, so
// "a" on a French layout is the key at the US Q position (German: tests/e2e/layout_test.cpp).
class CompactLayoutE2e : public e2e::E2eTest {
 protected:
  // ostiv on a server whose keyboard has `layout`, set before the program reads the keymap.
  App& start_with(const std::string& layout) {
    start(program());
    stop_app();
    set_layout(layout);
    App& app = start(program());
    EXPECT_TRUE(app.wait_ready(painted));
    return app;
  }
};

TEST_F(CompactLayoutE2e, FrenchDigitRowSetsTheStepQTurnsRedAndAStartsTheSweep) {
  App& app = start_with("fr");
  // Unshifted, the French digit row gives "é" on the 2 key.
  app.keys({"eacute", "Right", "Right", "Right", "q"});
  Headless expected;
  expected.keys(
      {runtime::vk::digit(2), runtime::vk::Right, runtime::vk::Right, runtime::vk::Right, 'Q'});
  ASSERT_TRUE(app.shows(expected.frame(), "a red background with the crosshair on column 6"));
  app.key("a");
  ASSERT_TRUE(app.eventually(
      [](const Frame& f) {
        Color c = 0;
        return uniform_outside_readout(f, c) && runtime::red_of(c) > 0 &&
               runtime::red_of(c) < 255 && runtime::green_of(c) == 0 && runtime::blue_of(c) == 0;
      },
      "the sweep's red ramp with the marks hidden"));
  app.key("Escape");
  EXPECT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
}

}  // namespace
