// The covered display changing mode or going away while a program runs, on the headless
// backend: the window covers the new mode with the program's state kept, one line per change,
// the frame clock on the new refresh, and a lost display ending the run with status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "runtime/display_lines.h"
#include "support/colours.h"
#include "support/harness.h"
#include "tests/fuzz/invariants.h"

namespace {

using namespace testing_support::colours;
using namespace std::chrono_literals;
using runtime::RGB;
namespace vk = runtime::vk;

template <typename Program>
struct Watched : testing_support::Harness<Program> {
  Watched(int w, int h) : testing_support::Harness<Program>(w, h) {
    this->rt.on_display = [this](const std::string& line) { lines.push_back(line); };
  }
  std::vector<std::string> lines;
};

// Every pixel of the frame outside the crosshair's row and column is `background`, and the row
// and the column are red to the far edges.
template <typename Program>
void expect_covered(const Watched<Program>& h, int w, int hh, int cx, int cy,
                    runtime::Color background) {
  ASSERT_EQ(h.frame().width(), w);
  ASSERT_EQ(h.frame().height(), hh);
  EXPECT_EQ(h.rt.Screen.Width, static_cast<float>(w * 15));
  EXPECT_EQ(h.rt.Screen.Height, static_cast<float>(hh * 15));
  for (int x : {cx, w - 1}) EXPECT_EQ(h.pixel(x, cy), kRed) << x << "," << cy;
  for (int y : {cy, hh - 1}) EXPECT_EQ(h.pixel(cx, y), kRed) << cx << "," << y;
  for (auto [x, y] : {std::pair{w - 1, hh - 1}, {w - 1, 0}, {0, hh - 1}, {w / 2 + 7, hh - 3}}) {
    if (x == cx || y == cy) continue;
    EXPECT_EQ(h.pixel(x, y), background) << x << "," << y;
  }
}

TEST(DisplayChange, FullEditionCoversTheNewModeKeepingItsState) {
  Watched<full::Ostiv> h(640, 480);
  h.keys({'W', vk::digit(5), vk::Right, vk::Down, 'Z'});  // green, step 5, crosshair at (5, 5)
  const auto readout = h.program.Label2.Caption;
  struct Case {
    int w, h;
    double hz, scale;  // hz 0: the display gives no rate, and the clock runs at 60
    runtime::Orientation orientation;
    const char* line;
  };
  const Case cases[] = {
      {1600, 1200, 75, 1, {}, "display 0 (HEADLESS-1) is now 1600x1200 at 75 Hz"},
      {800, 600, 59.94, 1.5, {}, "display 0 (HEADLESS-1) is now 800x600 at 59.94 Hz, scale 1.5"},
      {800,
       600,
       0,
       1,
       {},
       "display 0 (HEADLESS-1) is now 800x600, refresh rate unknown, paced at 60 Hz"},
      {800,
       600,
       0,
       1,
       {180, false, false},
       "display 0 (HEADLESS-1) is now 800x600, refresh rate unknown, paced at 60 Hz, rotated 180 "
       "degrees"},
      {600,
       800,
       85,
       1,
       {270, true, false},
       "display 0 (HEADLESS-1) is now 600x800 at 85 Hz, rotated 90 degrees clockwise, mirrored "
       "left to right"},
      {1920,
       1080,
       60,
       2,
       {0, false, true},
       "display 0 (HEADLESS-1) is now 1920x1080 at 60 Hz, scale 2, mirrored top to bottom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    h.lines.clear();
    h.platform.change_display({c.w, c.h, c.hz}, c.scale, std::nullopt, c.orientation);
    h.frames(2);
    EXPECT_EQ(h.lines, std::vector<std::string>{c.line});
    expect_covered(h, c.w, c.h, 5, 5, kGreen);
    EXPECT_EQ(h.program.Label2.Caption, readout) << "origin and readouts kept";
    const double paced = c.hz > 0 ? c.hz : 60;
    EXPECT_EQ(h.rt.frame_period(), runtime::Time(std::llround(1e9 / paced)));
    const runtime::FrameReport r = h.rt.frame_report();
    EXPECT_NEAR(r.refresh_hz, paced, 1e-4);
    EXPECT_EQ(r.source, c.hz > 0 ? runtime::FrameReport::RefreshSource::Display
                                 : runtime::FrameReport::RefreshSource::Default);
    EXPECT_EQ(fuzz::broken_invariants(h.program), "");
  }
  // The crosshair still moves by the step kept, and the grid spans the new extent.
  h.key(vk::Right);
  EXPECT_EQ(h.program.Line1.X1, 10.0f);
  h.key(vk::Escape);
  EXPECT_TRUE(h.ended());
  EXPECT_EQ(h.rt.status(), 0);
}

// The help being printed when the display grows: the lines printed stay where they were (cut at
// the old right edge, as they were drawn), the rest comes below them across the new width, and
// the screen is that of a run started at the new size everywhere else.
TEST(DisplayChange, HelpBeingPrintedGoesOnOnTheNewMode) {
  Watched<full::Ostiv> h(640, 480);
  testing_support::Harness<full::Ostiv> expected(1280, 1024);
  h.keys({'T', vk::F1});
  expected.keys({'T', vk::F1});
  h.advance(180ms);  // a few lines printed
  ASSERT_TRUE(h.program.TmrHelpview.Enabled);
  h.platform.change_display({1280, 1024, 60});
  h.advance(3s);
  expected.advance(3s + 180ms);
  EXPECT_FALSE(h.program.TmrHelpview.Enabled);
  ASSERT_EQ(h.frame().width(), 1280);
  ASSERT_EQ(h.frame().height(), 1024);
  long differing = 0;
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const bool printed_before = x >= 640 && y < 200;
      if (!printed_before && h.pixel(x, y) != expected.pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(h.pixel(1279, 1023), RGB(255, 0, 255));
}

// A ramp running and a change in the middle: the ramp goes on at the new refresh, one frame a
// step, in one colour over the whole new area.
TEST(DisplayChange, RunningRampFollowsTheNewRefresh) {
  Watched<full::Ostiv> h(640, 480);
  h.key('A');
  h.advance(200ms);
  ASSERT_TRUE(h.program.Timer1.Enabled);
  const long before = h.platform.frames_presented();
  h.platform.change_display({1024, 768, 120});
  h.advance(1s);
  EXPECT_TRUE(h.program.Timer1.Enabled) << "the ramp runs on";
  EXPECT_EQ(h.lines.size(), 1u);
  // About 120 frames in the second after the change: the clock follows the new rate.
  EXPECT_GT(h.platform.frames_presented() - before, 100);
  EXPECT_EQ(h.frame().width(), 1024);
  EXPECT_EQ(h.frame().height(), 768);
  const runtime::Color ramp = h.pixel(1023, 767);
  for (auto [x, y] : {std::pair{700, 700}, {1023, 1}, {1, 767}, {639, 479}})
    EXPECT_EQ(h.pixel(x, y), ramp) << "the ramp's colour over the whole new area";
  EXPECT_EQ(fuzz::broken_invariants(h.program), "");
}

// The display goes away in the middle of a nested animation or sweep: the run ends with status 1
// and one line naming the display, from any depth.
TEST(DisplayChange, LosingTheDisplayEndsTheRunWithStatusOne) {
  testing_support::on_program_stack([] {
    {
      Watched<full::Ostiv> h(320, 240);
      h.platform.push_key('A');
      for (int i = 0; i < 3; ++i) h.platform.push_key('L', 10ms * i);
      h.platform.lose_display(300ms);
      h.platform.push_key('Q', 400ms);
      h.advance(2s);
      EXPECT_TRUE(h.ended());
      EXPECT_EQ(h.rt.status(), 1);
      EXPECT_EQ(h.lines,
                std::vector<std::string>{"display 0 (HEADLESS-1) went away; the test ends"});
    }
    {
      Watched<compact::Ostiv> h(320, 240);
      h.platform.push_key('A');
      h.platform.lose_display(500ms);
      EXPECT_EQ(h.rt.run(h.program), 1);
      EXPECT_EQ(h.lines.size(), 1u);
    }
  });
}

// The connection to the display system lost while a ramp runs, the frame being presented
// failing with it: status 1 and the backend's one line, with no warning about the frame; a
// frame that fails on its own is still warned about, once, also when the run ends right after.
TEST(DisplayChange, LosingTheConnectionEndsTheRunWithStatusOneInOneLine) {
  const std::string lost = "lost the connection to the display server; the test ends";
  {
    Watched<full::Ostiv> h(320, 240);
    std::vector<std::string> warnings;
    h.rt.on_warning = [&](const std::string& w) { warnings.push_back(w); };
    h.key('A');
    h.frames(5);
    // The next present fails; the loss is there when the loop next looks.
    h.platform.fail_presents(h.platform.frames_presented(), 1'000'000);
    runtime::Event e{runtime::Event::Kind::ConnectionLost};
    e.message = lost;
    h.platform.push(e, h.platform.now() + 1ns);
    h.advance(1s);
    EXPECT_TRUE(h.ended());
    EXPECT_EQ(h.rt.status(), 1);
    EXPECT_EQ(h.rt.frame_report().not_shown, 1);
    EXPECT_EQ(h.lines, std::vector<std::string>{lost});
    EXPECT_EQ(warnings, std::vector<std::string>{});
  }
  {
    Watched<full::Ostiv> h(320, 240);
    std::vector<std::string> warnings;
    h.rt.on_warning = [&](const std::string& w) { warnings.push_back(w); };
    h.platform.fail_presents(h.platform.frames_presented(), 1'000'000);
    h.key('Q');
    h.key(vk::Escape);
    EXPECT_EQ(h.rt.status(), 0);
    EXPECT_EQ(warnings.size(), 1u);
  }
}

TEST(DisplayChange, CompactSweepFollowsTheNewMode) {
  testing_support::on_program_stack([] {
    Watched<compact::Ostiv> h(320, 240);
    h.platform.push_key('A');
    h.platform.change_display({800, 600, 60}, 1, 300ms);
    h.platform.push_key(vk::Escape, 120s);
    while (!h.rt.ended() && h.rt.step() != runtime::Runtime::Step::Idle) {
    }
    EXPECT_EQ(h.lines, std::vector<std::string>{"display 0 (HEADLESS-1) is now 800x600 at 60 Hz"});
    EXPECT_EQ(h.frame().width(), 800);
    EXPECT_EQ(h.frame().height(), 600);
    EXPECT_EQ(h.pixel(799, 599), h.pixel(400, 580)) << "one background over the new area";
    EXPECT_EQ(fuzz::broken_invariants(h.program), "");
  });
}

}  // namespace
