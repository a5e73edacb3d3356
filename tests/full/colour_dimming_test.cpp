// The full edition's colour keys and the automatic dimming ramp, on the virtual clock.
#include <gtest/gtest.h>

#include "base/keys.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using Full = testing_support::Harness<full::Ostiv>;
namespace vk = runtime::vk;

// Built from the program's three channel variables, not read from the screen, so a test can tell
// what the program holds from what it has painted.
runtime::Color background(const full::Ostiv& p) { return RGB(p.bred, p.bgreen, p.bblue); }

TEST(FullColours, PresetsStepsAndLineColoursShowWithinTheKeyPress) {
  Full h;
  auto& p = h.program;
  h.key('T');
  EXPECT_EQ(h.pixel(512, 384), RGB(255, 0, 255));
  EXPECT_EQ(p.Label4.Caption, "Back R:255  G:000  B:255");
  EXPECT_EQ(p.Label2.ForeColor, RGB(0, 255, 0));
  h.key('Y');
  EXPECT_EQ(h.pixel(512, 384), RGB(0, 255, 255));
  h.key(vk::digit(9));
  // Red is already 0 after the cyan preset, so X must stop there; the two S presses at gap 9 then
  // give 18. Were red let down to -9, they would end at 9.
  h.keys({'X', 'S', 'S'});
  EXPECT_EQ(p.bred, 18);
  h.key(vk::F7);
  EXPECT_EQ(h.pixel(0, 400), RGB(0, 0, 255));
  EXPECT_EQ(p.Label5.Caption, "Line R:000  G:000  B:255");
  // Only red shows a change, 0 to 9: green is already at 0 and blue at 255, and neither may pass
  // its limit.
  h.keys({'G', 'N', 'J'});
  EXPECT_EQ(p.Label5.Caption, "Line R:009  G:000  B:255");
  h.keys({'B', 'H', 'M'});
  EXPECT_EQ(p.Label5.Caption, "Line R:000  G:009  B:246");
  EXPECT_EQ(h.pixel(0, 400), RGB(0, 9, 246));
  h.key(vk::F8);
  h.key('U');
  EXPECT_EQ(h.pixel(0, 400), kWhite) << "white on white: nothing keeps them apart";
  EXPECT_EQ(p.Label4.ForeColor, kBlack);
}

TEST(FullColours, BackgroundChangeErasesTheDrawingUnchangedKeepsIt) {
  Full h;
  auto& p = h.program;
  // The drawn pixel is the probe: it survives as long as nothing erases the drawing surface.
  p.Me.PSet(500, 500, RGB(1, 2, 3));
  h.key('I');  // black on black
  EXPECT_EQ(h.pixel(500, 500), RGB(1, 2, 3));
  h.key('U');
  h.key('S');     // red already at 255
  h.key(vk::F6);  // line keys never erase
  EXPECT_EQ(h.pixel(500, 500), kWhite);
  p.Me.PSet(500, 500, RGB(1, 2, 3));
  // None of these alters the background: S finds red at 255, and the other two act on the line
  // colour.
  h.keys({'S', vk::F5, 'G'});
  EXPECT_EQ(h.pixel(500, 500), RGB(1, 2, 3));
  // Red goes from 255 to 254 at the initial gap of 1, and this one step is enough to erase the
  // drawing.
  h.key('X');
  EXPECT_EQ(h.pixel(500, 500), RGB(254, 255, 255));
}

// Every tick of the ramp, as the user sees it: the colour after the tick and the phase.
struct Tick {
  // Virtual time read once the handler has run, used to check the spacing of ticks.
  runtime::Time at;
  runtime::Color colour;
  // Phase the tick leaves behind, so a tick that clamps already carries the next one.
  int phase;
};

// Wraps the timer's handler so that the program's own tick runs first and its result is recorded
// after it. The vector is static, which keeps the returned reference valid, but each call empties
// it: call this once per test, before the ramp starts. The handler holds references to the
// harness.
std::vector<Tick>& record_ticks(Full& h) {
  static thread_local std::vector<Tick> ticks;
  ticks.clear();
  auto& p = h.program;
  p.Timer1.handler = [&h, &p] {
    p.Timer1_Timer();
    ticks.push_back({h.platform.now(), background(p), p.dimphase});
  };
  return ticks;
}

// At gap 1 a full sweep of a channel takes 255 steps plus one tick that only clamps and moves the
// phase on: red is full at tick 255 and phase 1 begins at 256. Green starts at 255, so its rising
// phase is over in a single tick, 513.
TEST(FullDimming, WalkFromGreenAtGapOne) {
  Full h;
  auto& ticks = record_ticks(h);
  h.key('W');
  h.key('A');
  EXPECT_EQ(h.program.autodim, -1);
  EXPECT_TRUE(h.program.Timer1.Enabled);
  h.frames(1282);
  ASSERT_GE(ticks.size(), 1282u);
  struct Expect {
    int tick;
    runtime::Color colour;
    int phase;
  };
  for (const Expect& e : std::vector<Expect>{{1, RGB(1, 255, 0), 0},
                                             {255, RGB(255, 255, 0), 0},
                                             {256, RGB(255, 255, 0), 1},
                                             {257, RGB(254, 255, 0), 1},
                                             {511, RGB(0, 255, 0), 1},
                                             {512, RGB(0, 255, 0), 2},
                                             {513, RGB(0, 255, 0), 3},
                                             {768, RGB(0, 0, 0), 3},
                                             {769, RGB(0, 0, 0), 4},
                                             {1024, RGB(0, 0, 255), 4},
                                             {1025, RGB(0, 0, 255), 5},
                                             {1280, RGB(0, 0, 0), 5},
                                             {1281, RGB(0, 0, 0), 0},
                                             {1282, RGB(1, 0, 0), 0}}) {
    // Ticks are numbered from 1 in the table, the vector from 0.
    const Tick& t = ticks[static_cast<std::size_t>(e.tick - 1)];
    EXPECT_EQ(t.colour, e.colour) << "tick " << e.tick;
    EXPECT_EQ(t.phase, e.phase) << "tick " << e.tick;
  }
}

TEST(FullDimming, EveryTickIsOneFrameAndReachesTheScreen) {
  Full h;
  auto& ticks = record_ticks(h);
  // For every presented frame: how many ticks had run, and the colour on screen.
  std::vector<std::pair<std::size_t, runtime::Color>> shown;
  // Pairs each frame with the number of ticks run before it, which later shows whether a tick was
  // overtaken.
  h.platform.on_present = [&](const runtime::Frame& f, long) {
    shown.emplace_back(ticks.size(), f.at(700, 700));
  };
  h.key('A');
  h.advance(1536 * h.platform.frame_period());
  // A full cycle from black at gap 1 is 1536 ticks, one per frame.
  ASSERT_GE(ticks.size(), 1536u);
  // One tick more is allowed, as it may fall on the end of the interval.
  EXPECT_LE(ticks.size(), 1537u);
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_GE(ticks[i].at - ticks[i - 1].at, h.platform.frame_period() - runtime::Time(2))
        << "two ticks in one frame at tick " << i + 1;
  }
  EXPECT_EQ(ticks[1535].colour, kBlack);
  // Each tick that changed the colour is presented with that colour before the next tick runs.
  std::size_t frame = 0;
  // Tick counts in the frames never fall, so one forward pass is enough. For each tick it finds
  // the first frame presented after it; a count above i there means a later tick ran before this
  // colour was shown.
  for (std::size_t i = 1; i <= 1536; ++i) {
    const runtime::Color colour = ticks[i - 1].colour;
    if (i > 1 && colour == ticks[i - 2].colour) continue;  // the clamping tick changes nothing
    while (frame < shown.size() && shown[frame].first < i) ++frame;
    ASSERT_LT(frame, shown.size()) << "tick " << i << " never shown";
    EXPECT_EQ(shown[frame].first, i) << "tick " << i << " was overtaken before it was shown";
    EXPECT_EQ(shown[frame].second, colour) << "tick " << i;
  }
}

// 255 is no multiple of 9, so the sweep ends on a clamp: 28 ticks reach 252, the 29th would give
// 261 and stops at 255. Downwards, 28 ticks leave 3 and the next stops at 0.
TEST(FullDimming, GapNineFromBlackAndDigitsChangeTheNextTick) {
  Full h;
  auto& ticks = record_ticks(h);
  h.key(vk::digit(9));
  h.key('A');
  h.frames(58);
  ASSERT_GE(ticks.size(), 58u);
  EXPECT_EQ(ticks[0].colour, RGB(9, 0, 0));
  EXPECT_EQ(ticks[27].colour, RGB(252, 0, 0));
  EXPECT_EQ(ticks[28].colour, RGB(255, 0, 0));
  EXPECT_EQ(ticks[29].colour, RGB(246, 0, 0));
  EXPECT_EQ(ticks[56].colour, RGB(3, 0, 0));
  EXPECT_EQ(ticks[57].colour, RGB(0, 0, 0));
  EXPECT_EQ(ticks[57].phase, 2);
  // Exactly 58, so that the next recorded tick is the first one after the digit key.
  ASSERT_EQ(ticks.size(), 58u);
  h.key(vk::digit(1));  // the tick after the key already steps by 1
  h.frames(1);
  ASSERT_GE(ticks.size(), 60u);
  EXPECT_EQ(ticks[58].colour, RGB(0, 1, 0));
  EXPECT_EQ(ticks[59].colour, RGB(0, 2, 0));
}

TEST(FullDimming, PresetDuringTheRampAndStopAlwaysBlack) {
  Full h;
  auto& ticks = record_ticks(h);
  auto& p = h.program;
  h.key('A');
  h.frames(600);  // into phase 2/3
  while (p.dimphase != 3) h.frames(1);
  // Index of the first tick recorded after the preset.
  const std::size_t n = ticks.size();
  h.key('Q');
  EXPECT_EQ(h.pixel(700, 700), kRed);
  h.frames(2);
  ASSERT_GE(ticks.size(), n + 2);
  EXPECT_EQ(ticks[n].colour, kRed) << "green below 0 clamps and moves on";
  EXPECT_EQ(ticks[n].phase, 4);
  // Phase 4 raises blue alone, so the preset's red stays at 255.
  EXPECT_EQ(ticks[n + 1].colour, RGB(255, 0, 1));
  h.frames(300);
  h.key('A');
  EXPECT_EQ(p.autodim, 0);
  EXPECT_FALSE(p.Timer1.Enabled);
  // The stop sets black itself, whatever colour the ramp had reached.
  EXPECT_EQ(background(p), kBlack);
  EXPECT_EQ(h.pixel(700, 700), kBlack);
  EXPECT_EQ(h.pixel(0, 400), kRed) << "marks shown again";
  EXPECT_EQ(p.Label4.Caption, "Back R:000  G:000  B:000");
  const std::size_t stopped = ticks.size();
  h.frames(10);
  EXPECT_EQ(ticks.size(), stopped) << "no tick after the stop";
}

TEST(FullDimming, MarksHiddenDuringTheRampStillFollowTheKeys) {
  Full h;
  auto& p = h.program;
  h.key('A');
  h.frames(5);
  // Column 0 is where the crosshair stands, so the background seen there, red 5 after five ticks,
  // proves the line is not drawn.
  EXPECT_EQ(h.pixel(0, 400), RGB(5, 0, 0)) << "the crosshair is hidden";
  h.keys({vk::Right, vk::Right, 'Q'});
  EXPECT_FALSE(p.Line1.Visible);
  EXPECT_EQ(p.Line1.X1, 2.0f);
  EXPECT_EQ(p.Label2.Caption, "X:2");
  EXPECT_EQ(p.Label4.Caption, "Back R:255  G:000  B:000");
  h.key('K');
  h.mouse(40, 50);
  EXPECT_EQ(p.Line1.X1, 40.0f);
  // Stopping the ramp shows the marks at the place the mouse gave them while they were hidden.
  h.key('A');
  EXPECT_EQ(h.pixel(40, 400), kRed);
  EXPECT_EQ(h.pixel(700, 50), kRed);
  EXPECT_EQ(p.Label2.Caption, "X:40");
  EXPECT_EQ(p.Label4.Caption, "Back R:000  G:000  B:000");
}

}  // namespace
