// Every ramp step in exactly one frame, at 60 Hz and at 144 Hz: a whole dimming cycle of the
// full edition and a whole sweep of the compact edition at step 1, on the virtual clock. A step
// that never reaches the screen is dropped; one that stays for more frames than the ramp itself
// asks (its bounds shown twice) is repeated. Both must be zero.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/harness.h"

namespace {

using runtime::Color;
using runtime::RGB;

// A colour and how many frames it is meant to stay on the screen.
struct Step {
  Color colour;
  int frames;
};

// The full edition's cycle from black at step 1: each channel up to 255 and down to 0. The tick
// that clamps at a bound shows that bound a second frame.
std::vector<Step> dimming_cycle() {
  std::vector<Step> out;
  for (int channel = 0; channel < 3; ++channel) {
    auto colour = [channel](int v) {
      return RGB(channel == 0 ? v : 0, channel == 1 ? v : 0, channel == 2 ? v : 0);
    };
    for (int v = 1; v <= 255; ++v) out.push_back({colour(v), v == 255 ? 2 : 1});
    for (int v = 254; v >= 0; --v) out.push_back({colour(v), v == 0 ? 2 : 1});
  }
  return out;
}

// The compact sweep at step 1: six ramps that each visit both bounds, so a ramp's last value
// and the next ramp's first are the same colour, shown for two frames. The first frame is the
// screen as A found it, with the marks hidden; the first step's black joins it.
std::vector<Step> sweep() {
  std::vector<Step> out{{RGB(0, 0, 0), 2}};
  for (int channel = 0; channel < 3; ++channel) {
    auto colour = [channel](int v) {
      return RGB(channel == 0 ? v : 0, channel == 1 ? v : 0, channel == 2 ? v : 0);
    };
    for (int v = 1; v <= 255; ++v) out.push_back({colour(v), v == 255 ? 2 : 1});
    for (int v = 254; v >= 0; --v) out.push_back({colour(v), v == 0 && channel < 2 ? 2 : 1});
  }
  return out;
}

struct Count {
  long dropped = 0;
  long repeated = 0;
  long shown = 0;
};

// Compares what was presented (colour at a probe, time of the present) with the steps.
Count compare(const std::vector<std::pair<runtime::Time, Color>>& shown,
              const std::vector<Step>& steps, runtime::Time period) {
  Count c;
  std::size_t at = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    while (at < shown.size() && shown[at].second != steps[i].colour) {
      ++at;
      ++c.dropped;  // something shown that is not the next step
    }
    if (at >= shown.size()) {
      c.dropped += static_cast<long>(steps.size() - i);
      break;
    }
    ++c.shown;
    if (at + 1 < shown.size()) {
      const auto on_screen = shown[at + 1].first - shown[at].first;
      const auto frames = (on_screen + period / 2) / period;
      if (frames != steps[i].frames) ++c.repeated;
    }
    ++at;
  }
  return c;
}

using Shown = std::vector<std::pair<runtime::Time, Color>>;

// Presses A and records the colour and time of every frame through a whole dimming cycle;
// `each` is told the index of every presented frame first.
Shown run_dimming_cycle(testing_support::Harness<full::Ostiv>& h,
                        const std::function<void(long)>& each = {}) {
  Shown shown;
  h.key('A');
  h.platform.on_present = [&](const runtime::Frame& f, long index) {
    if (each) each(index);
    shown.emplace_back(h.platform.now(), f.at(320, 240));
  };
  h.advance(1540 * h.platform.frame_period());
  h.platform.on_present = nullptr;
  return shown;
}

class Pacing : public testing::TestWithParam<double> {};

TEST_P(Pacing, DimmingCycleShowsEveryStepInOneFrame) {
  testing_support::Harness<full::Ostiv> h(640, 480, GetParam());
  const Count c = compare(run_dimming_cycle(h), dimming_cycle(), h.platform.frame_period());
  EXPECT_EQ(c.dropped, 0);
  EXPECT_EQ(c.repeated, 0);
  EXPECT_EQ(c.shown, 1530);
}

TEST_P(Pacing, CompactSweepShowsEveryStepInOneFrame) {
  testing_support::Harness<compact::Ostiv> h(640, 480, GetParam());
  std::vector<std::pair<runtime::Time, Color>> shown;
  h.platform.on_present = [&](const runtime::Frame& f, long) {
    shown.emplace_back(h.platform.now(), f.at(320, 240));
  };
  h.key('A');
  const Count c = compare(shown, sweep(), h.platform.frame_period());
  EXPECT_EQ(c.dropped, 0);
  EXPECT_EQ(c.repeated, 0);
  EXPECT_EQ(c.shown, 1531);
}

// Presents that claim to wait for the display and do not, that wait, that start waiting late,
// and that stop waiting: every ramp step still gets exactly its frames, from the first frame on.
struct VsyncCase {
  const char* name;
  runtime::HeadlessPlatform::Vsync mode;
  long waits_from;
  bool trusted_at_end;
};

class VsyncPacing : public testing::TestWithParam<VsyncCase> {};

TEST_P(VsyncPacing, DimmingCycleShowsEveryStepInOneFrame) {
  const VsyncCase& vc = GetParam();
  testing_support::Harness<full::Ostiv> h(640, 480, 60.0);
  h.platform.set_vsync(vc.mode, vc.waits_from);
  const Count c = compare(run_dimming_cycle(h), dimming_cycle(), h.platform.frame_period());
  EXPECT_EQ(c.dropped, 0);
  EXPECT_EQ(c.repeated, 0);
  EXPECT_EQ(c.shown, 1530);
  EXPECT_EQ(h.rt.display_paces(), vc.trusted_at_end);
  const runtime::FrameReport r = h.rt.frame_report();
  EXPECT_EQ(r.late, 0);
  EXPECT_EQ(r.replaced, 0);
  EXPECT_EQ(r.display_paced > 0, vc.mode == runtime::HeadlessPlatform::Vsync::Waits);
}

// Presents that wait for the first 300 frames and then return at once: the frame clock takes
// over at once, so no two steps share a refresh.
TEST(VsyncPacing, FallsBackToTheFrameClockWhenPresentsStopWaiting) {
  testing_support::Harness<full::Ostiv> h(640, 480, 60.0);
  h.platform.set_vsync(runtime::HeadlessPlatform::Vsync::Waits);
  const Shown shown = run_dimming_cycle(h, [&](long index) {
    if (index == 300) h.platform.set_vsync(runtime::HeadlessPlatform::Vsync::Claimed);
  });
  const Count c = compare(shown, dimming_cycle(), h.platform.frame_period());
  EXPECT_EQ(c.dropped, 0);
  EXPECT_EQ(c.repeated, 0);
  EXPECT_FALSE(h.rt.display_paces());
  for (std::size_t i = 1; i < shown.size(); ++i) {
    ASSERT_GE(shown[i].first - shown[i - 1].first, h.platform.frame_period() / 2) << "frame " << i;
  }
}

// Presents that wait, but for ticks of another period than the display's refresh: SDL's emulated
// vsync (16 ms on a 60 Hz display, 11 ms at 85 Hz) and a driver still waiting at 60 Hz after the
// display went to 85 Hz, from the start or after the change. They are never trusted as the
// display's pace.
TEST(VsyncPacing, PresentsWaitingAtAnotherRateAreNeverTrusted) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    double hz;
    runtime::Time wait_period;
    double changed_to;  // 0: no change
  };
  const Case cases[] = {
      {"emulated 16 ms at 60 Hz", 60, 16ms, 0},
      {"emulated 11 ms at 85 Hz", 85, 11ms, 0},
      {"60 Hz waits on an 85 Hz display", 85, runtime::Time(16'666'667), 0},
      {"60 Hz waits after a change to 85 Hz", 60, runtime::Time(16'666'667), 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::Harness<full::Ostiv> h(640, 480, c.hz);
    h.platform.set_vsync(runtime::HeadlessPlatform::Vsync::Waits, 0, c.wait_period);
    h.key('A');
    if (c.changed_to > 0) h.platform.change_display({640, 480, c.changed_to});
    h.advance(2s);
    EXPECT_FALSE(h.rt.display_paces());
    EXPECT_EQ(h.rt.frame_report().display_paced, 0);
    EXPECT_TRUE(h.program.Timer1.Enabled) << "the ramp runs on";
  }
}

// Frames the backend failed to show are not counted as presented, count as steps never shown,
// and are warned about once.
TEST(FrameReport, FramesNotShownAreCountedApartAndWarnedOnce) {
  testing_support::Harness<full::Ostiv> h(640, 480, 60.0);
  std::vector<std::string> warnings;
  h.rt.on_warning = [&](const std::string& w) { warnings.push_back(w); };
  h.key('A');
  const long before = h.rt.frame_report().presented;
  h.platform.fail_presents(h.platform.frames_presented() + 20, h.platform.frames_presented() + 23);
  h.advance(100 * h.platform.frame_period());
  const runtime::FrameReport r = h.rt.frame_report();
  EXPECT_EQ(r.not_shown, 3);
  EXPECT_EQ(r.replaced, 3);
  EXPECT_EQ(r.presented, h.platform.frames_presented());
  EXPECT_GT(r.presented, before + 90);
  EXPECT_EQ(r.late, 1) << "the frame after the gap came four periods after the one before";
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(r.source, runtime::FrameReport::RefreshSource::Display);
  EXPECT_EQ(r.median, h.platform.frame_period());
}

INSTANTIATE_TEST_SUITE_P(
    Presents, VsyncPacing,
    testing::Values(
        VsyncCase{"ClaimedButReturnAtOnce", runtime::HeadlessPlatform::Vsync::Claimed, 0, false},
        VsyncCase{"Wait", runtime::HeadlessPlatform::Vsync::Waits, 0, true},
        VsyncCase{"StartWaitingLate", runtime::HeadlessPlatform::Vsync::Waits, 200, true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(FrameRates, Pacing, testing::Values(60.0, 144.0), [](const auto& info) {
  return std::to_string(static_cast<int>(info.param)) + "Hz";
});

}  // namespace
