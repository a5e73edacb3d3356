// Key A's blocking sweep on the headless backend: every step reaches the screen for one frame, in
// order, and keys handled between the steps act on the shared state.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/keys.h"
#include "compact/failure.h"
#include "compact/ostiv.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using testing_support::count_ink;
using Compact = testing_support::Harness<compact::Ostiv>;
namespace vk = runtime::vk;

constexpr runtime::Rect kReadoutBox{651, 585, 148, 13};

// What one presented frame shows: the background and whether the crosshair is in view. The
// crosshair is made white, a colour no ramp produces, so it can be told from the background.
struct Shown {
  runtime::Color background;
  bool marks;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << '(' << runtime::red_of(s.background) << ',' << runtime::green_of(s.background) << ','
            << runtime::blue_of(s.background) << (s.marks ? " marks" : "") << ')';
}

// The colour of every step of a sweep whose six ramps take the given steps.
std::vector<runtime::Color> sweep_steps(const std::vector<int>& gaps) {
  std::vector<runtime::Color> out;
  for (int ramp = 0; ramp < 6; ++ramp) {
    const int g = gaps[static_cast<std::size_t>(ramp)];
    const bool up = ramp % 2 == 0;
    for (int v = up ? 0 : 255; up ? v <= 255 : v >= 0; v += up ? g : -g) {
      const int c = ramp / 2;
      out.push_back(RGB(c == 0 ? v : 0, c == 1 ? v : 0, c == 2 ? v : 0));
    }
  }
  return out;
}

// Frames as a user sees them: a frame equal to the one before shows nothing new and is not
// presented again.
std::vector<Shown> collapse(const std::vector<Shown>& frames) {
  std::vector<Shown> out;
  for (const Shown& s : frames) {
    if (out.empty() || !(out.back() == s)) out.push_back(s);
  }
  return out;
}

// Records every presented frame from the moment it is created.
struct Recorder {
  explicit Recorder(Compact& h) : harness(h) {
    h.platform.on_present = [this](const runtime::Frame& f, long) {
      shown.push_back({f.at(512, 384), f.at(0, 300) == kWhite});
    };
  }
  ~Recorder() { harness.platform.on_present = nullptr; }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Virtual frame periods passed since `since`.
  long periods(runtime::Time since) const {
    return static_cast<long>((harness.platform.now() - since) / harness.platform.frame_period());
  }
  Compact& harness;
  std::vector<Shown> shown;
};

class Sweep : public ::testing::Test {
 protected:
  Sweep() { h.key(vk::F8); }  // white crosshair
  runtime::Time period(long n) const { return h.platform.now() + n * h.platform.frame_period(); }
  Compact h;
};

TEST_F(Sweep, EveryStepIsOneFrameAndTheEndColourStays) {
  struct Case {
    int gap;
    int steps_per_ramp;
    runtime::Color end;
    const char* readout;
  };
  for (const Case& c : std::vector<Case>{{1, 256, kBlack, "R: 000     G: 000     B: 000"},
                                         {2, 128, RGB(0, 0, 1), "R: 000     G: 000     B: 001"},
                                         {8, 32, RGB(0, 0, 7), "R: 000     G: 000     B: 007"},
                                         {9, 29, RGB(0, 0, 3), "R: 000     G: 000     B: 003"}}) {
    SCOPED_TRACE(c.gap);
    h.keys({'0' + c.gap, 'T'});  // a magenta background that the sweep does not restore
    Recorder r(h);
    const runtime::Time start = h.platform.now();
    h.key('A');
    const long during = r.periods(start);
    h.settle();

    const auto steps = sweep_steps(std::vector<int>(6, c.gap));
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(6 * c.steps_per_ramp));
    // Each step's DoEvents shows the step before it, the first one the screen as A found it with
    // the marks hidden; the last step shows once the handler has returned, with the marks back.
    std::vector<Shown> expected = {{RGB(255, 0, 255), false}};
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) expected.push_back({steps[i], false});
    expected.push_back({steps.back(), true});
    EXPECT_EQ(r.shown, collapse(expected));
    EXPECT_EQ(during, static_cast<long>(steps.size()) + 1)
        << "one frame period per step, and one for the frame after the handler";

    EXPECT_EQ(h.pixel(512, 384), c.end);
    EXPECT_EQ(h.program.Label4.Caption, c.readout);
    EXPECT_GT(count_ink(h.frame(), kWhite, kReadoutBox, kReadoutBox).inside, 30);
    EXPECT_EQ(h.pixel(0, 300), kWhite) << "crosshair back, in its own colour";
    EXPECT_TRUE(h.program.Label2.Visible);
  }
}

TEST_F(Sweep, ColourReadoutStaysInViewAndShowsEachStep) {
  h.keys({'9', 'T'});
  std::vector<std::string> captions;
  h.platform.on_present = [&](const runtime::Frame& f, long) {
    EXPECT_GT(count_ink(f, kWhite, kReadoutBox, kReadoutBox).inside, 30);
    captions.push_back(h.program.Label4.Caption);
  };
  h.key('A');
  ASSERT_GT(captions.size(), 3u);
  EXPECT_EQ(captions[0], "R: 255     G: 000     B: 255") << "the screen as A found it";
  EXPECT_EQ(captions[1], "R: 000     G: 000     B: 000");
  EXPECT_EQ(captions[2], "R: 009     G: 000     B: 000");
}

TEST_F(Sweep, DigitDuringARampReachesOnlyTheNextRamps) {
  Recorder r(h);
  h.platform.push_key('5', period(40));
  h.key('A');
  h.settle();
  EXPECT_EQ(h.program.gap, 5);
  const auto steps = sweep_steps({1, 5, 5, 5, 5, 5});
  // The digit's own refresh shows the current step at once, so the step before it is the one
  // frame the screen skips; everything else is shown in order.
  std::vector<Shown> expected = {{kBlack, false}};
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) expected.push_back({steps[i], false});
  expected.push_back({steps.back(), true});
  expected = collapse(expected);
  bool matched = false;
  for (std::size_t skip = 1; skip < expected.size() && !matched; ++skip) {
    auto e = expected;
    e.erase(e.begin() + static_cast<long>(skip));
    matched = r.shown == e;
  }
  EXPECT_TRUE(matched) << "frames shown: " << ::testing::PrintToString(r.shown);
  EXPECT_EQ(h.pixel(512, 384), kBlack) << "255 is a multiple of 5";
}

TEST_F(Sweep, AInsideASweepRunsAWholeInnerSweepThenTheOuterResumesWithMarksShown) {
  h.key('9');  // 29 steps a ramp
  Recorder r(h);
  const runtime::Time start = h.platform.now();
  h.platform.push_key('A', period(10));
  h.key('A');
  const long during = r.periods(start);
  h.settle();
  const auto steps = sweep_steps(std::vector<int>(6, 9));
  const std::size_t n = steps.size();
  EXPECT_EQ(during, static_cast<long>(2 * n) + 1) << "the outer sweep's steps and the inner's";

  // The inner sweep starts in the DoEvents of outer step k. When it is done, outer step k shows
  // the inner end colour and the outer sweep goes on from its own next value, marks in view.
  auto expect_for = [&](std::size_t k) {
    std::vector<Shown> e = {{kBlack, false}};
    for (std::size_t i = 0; i + 1 < k; ++i) e.push_back({steps[i], false});
    if (k > 0) e.push_back({steps[k - 1], false});  // the inner sweep's first frame
    for (std::size_t i = 0; i + 1 < n; ++i) e.push_back({steps[i], false});
    e.push_back({steps.back(), true});  // inner end, shown by outer step k's DoEvents
    e.push_back({steps.back(), true});  // outer step k writes the components it finds
    for (std::size_t i = k + 1; i < n; ++i) e.push_back({steps[i], true});
    return collapse(e);
  };
  std::size_t found = n;
  for (std::size_t k = 1; k < n && found == n; ++k) {
    if (r.shown == expect_for(k)) found = k;
  }
  ASSERT_NE(found, n) << "frames shown: " << ::testing::PrintToString(r.shown);
  EXPECT_GE(found, 9u);
  EXPECT_LE(found, 12u);
  EXPECT_EQ(h.pixel(512, 384), RGB(0, 0, 3));
  EXPECT_EQ(h.pixel(0, 300), kWhite);
}

TEST_F(Sweep, EscInsideASweepEndsBeforeTheRampIsDone) {
  Recorder r(h);
  h.platform.push_key(vk::Escape, period(50));
  h.key('A');
  EXPECT_TRUE(h.ended());
  EXPECT_LT(r.shown.size(), 60u);
  const runtime::Color shown = h.pixel(512, 384);
  EXPECT_GT(runtime::red_of(shown), 40);
  EXPECT_LT(runtime::red_of(shown), 60);
  EXPECT_EQ(runtime::blue_of(shown), 0);
  EXPECT_FALSE(h.program.Line1.Visible) << "the sweep never got to show the marks";
}

TEST_F(Sweep, KeyHelpHiddenBySweepUnlessShownDuringIt) {
  h.keys({'9', vk::F1});
  ASSERT_TRUE(h.program.Label1.Visible);
  h.key('A');
  EXPECT_FALSE(h.program.Label1.Visible);
  EXPECT_EQ(count_ink(h.frame(), kGreen, {}, h.frame().bounds()).outside, 0);

  h.platform.push_key(vk::F1, period(30));
  h.key('A');
  EXPECT_TRUE(h.program.Label1.Visible);
  EXPECT_GT(count_ink(h.frame(), kGreen, {50, 36, 224, 599}, {50, 36, 224, 599}).inside, 500);
}

TEST_F(Sweep, CrosshairKeepsItsColourAndMovesMadeDuringTheSweepShowAfter) {
  h.keys({'9', vk::F6});
  h.platform.push_key(vk::Right, period(20));
  h.platform.push_key(vk::Right, period(21));
  h.key('A');
  EXPECT_EQ(h.program.Line1.BorderColor, kGreen);
  EXPECT_EQ(h.pixel(18, 300), kGreen);
  EXPECT_EQ(h.program.Label2.Caption, "X:18");
  EXPECT_TRUE(h.program.Label3.Visible);
}

TEST_F(Sweep, PresetDuringTheSweepShowsUntilTheNextStepSetsItsOwnColour) {
  h.key('9');
  std::vector<runtime::Color> shown;
  h.platform.on_present = [&](const runtime::Frame& f, long) { shown.push_back(f.at(512, 384)); };
  h.platform.push_key('W', period(5));
  h.key('A');
  const auto green = std::find(shown.begin(), shown.end(), kGreen);
  ASSERT_NE(green, shown.end());
  ASSERT_GT(green - shown.begin(), 1);
  // The preset's refresh shows green at once and the step it interrupted shows the preset's
  // values too; the step after sets its own colour again, so two ramp values are never shown.
  const int before = runtime::red_of(*(green - 1));
  EXPECT_EQ(*(green + 1), RGB(before + 27, 0, 0));
  EXPECT_EQ(h.pixel(512, 384), RGB(0, 0, 3));
}

// A failing statement of the sweep is skipped and the sweep goes on: here the frames of a few
// steps cannot be shown.
TEST_F(Sweep, FailingStatementsAreSkipped) {
  h.key('9');
  long presents = 0;
  h.platform.on_present = [&](const runtime::Frame&, long) {
    ++presents;
    if (presents >= 5 && presents <= 7) throw std::runtime_error("present failed");
  };
  h.key('A');
  EXPECT_FALSE(h.ended());
  EXPECT_EQ(h.pixel(512, 384), RGB(0, 0, 3));
  EXPECT_TRUE(h.program.Line1.Visible);
}

// A display that fails (a backend's error) is no statement's failure: the sweep stops at the
// step it failed on and the error leaves the key handler as it was.
TEST_F(Sweep, ABackendErrorEndsTheSweepAtOnce) {
  h.key('9');
  long presents = 0;
  h.platform.on_present = [&](const runtime::Frame&, long) {
    if (++presents == 5) throw runtime::PlatformError("display 0 (TEST) went away");
  };
  EXPECT_THROW(h.key('A'), runtime::PlatformError);
  EXPECT_EQ(presents, 5) << "the sweep went on after the display failed";
}

// Only the sweep's own statements are skipped: End, and a failure in a key handler that runs
// inside the sweep's DoEvents, reach the outermost handler as what they were.
TEST(SweepFailures, NestedHandlerFailureAndEndPassThroughTheSweepsGuards) {
  int depth = 0;
  bool after_statement = false;
  auto nested_key = [&] { compact::run_handler(depth, [] { throw std::range_error("nested"); }); };
  EXPECT_THROW(compact::run_handler(depth,
                                    [&] {
                                      compact::skip_failure(nested_key);  // the sweep's DoEvents
                                      after_statement = true;
                                    }),
               std::range_error);
  EXPECT_FALSE(after_statement);
  EXPECT_EQ(depth, 0);

  EXPECT_THROW(compact::skip_failure([] { throw runtime::EndProgram{}; }), runtime::EndProgram);
  bool went_on = false;
  compact::run_handler(depth, [&] {
    compact::skip_failure([] { throw std::runtime_error("own statement"); });
    went_on = true;
  });
  EXPECT_TRUE(went_on);
}

}  // namespace
