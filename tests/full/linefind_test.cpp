// L: the circle shrinking onto the crosshair centre, frame by frame, and what runs inside it.
#include <gtest/gtest.h>

#include <vector>

#include "base/keys.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using Full = testing_support::Harness<full::Ostiv>;
namespace vk = runtime::vk;
using namespace std::chrono_literals;

// What one presented frame showed of the circle.
struct Seen {
  bool visible;
  float left, top, width, height;
  int border;
  runtime::Color ring_left;  // the frame's pixel at the ring's left end on the centre row
  runtime::Color background;
};

// Records every presented frame from now on.
std::vector<Seen>& record(Full& h, std::vector<Seen>& seen) {
  h.platform.on_present = [&h, &seen](const runtime::Frame& f, long) {
    const auto& s = h.program.Shape2;
    const int x = static_cast<int>(s.Left);
    const int y = static_cast<int>(s.Top + s.Height / 2) - 4;  // clear of the horizontal line
    const bool inside = x >= 0 && y >= 0 && x < f.width() && y < f.height();
    seen.push_back({s.Visible, s.Left, s.Top, s.Width, s.Height, s.BorderWidth,
                    inside ? f.at(x, y) : kBlack, f.at(700, 50)});
  };
  return seen;
}

void centre_at_512_384(Full& h) {
  h.key('8');
  for (int i = 0; i < 64; ++i) h.key(vk::Right);
  for (int i = 0; i < 48; ++i) h.key(vk::Down);
  h.key('1');
  ASSERT_EQ(h.program.Line1.X1, 512.0f);
  ASSERT_EQ(h.program.Line2.Y1, 384.0f);
}

std::vector<Seen> visible(const std::vector<Seen>& all) {
  std::vector<Seen> out;
  for (const Seen& s : all) {
    if (s.visible) out.push_back(s);
  }
  return out;
}

TEST(LineFind, TwoHundredFiftyFramesShrinkingOnTheCentre) {
  Full h;
  centre_at_512_384(h);
  std::vector<Seen> seen;
  runtime::Frame first;
  h.platform.on_present = [&](const runtime::Frame& f, long) {
    const auto& s = h.program.Shape2;
    if (seen.empty() && s.Visible) first = f;
    seen.push_back({s.Visible, s.Left, s.Top, s.Width, s.Height, s.BorderWidth, 0, 0});
  };
  h.key('L');
  const auto frames = visible(seen);
  ASSERT_EQ(frames.size(), 250u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int n = 500 - 2 * static_cast<int>(i);
    const Seen& s = frames[i];
    EXPECT_EQ(s.width, static_cast<float>(n));
    EXPECT_EQ(s.height, static_cast<float>(n));
    EXPECT_EQ(s.left, 512.0f - static_cast<float>(n) / 2);
    EXPECT_EQ(s.top, 384.0f - static_cast<float>(n) / 2);
    const int frame = static_cast<int>(i) + 1;
    const int border = frame == 1     ? 6
                       : frame <= 51  ? 5
                       : frame <= 101 ? 4
                       : frame <= 151 ? 3
                       : frame <= 201 ? 2
                                      : 1;
    EXPECT_EQ(s.border, border) << "frame " << frame;
  }
  EXPECT_EQ(frames.front().left, 262.0f);
  EXPECT_EQ(frames.front().top, 134.0f);
  EXPECT_EQ(frames.back().left, 511.0f);
  EXPECT_EQ(frames.back().top, 383.0f);
  // The first frame's ring: six pixels wide on the centre row, white on black.
  for (int x = 262; x <= 267; ++x) EXPECT_EQ(first.at(x, 380), kWhite) << x;
  EXPECT_EQ(first.at(261, 380), kBlack);
  EXPECT_EQ(first.at(268, 380), kBlack);
  EXPECT_EQ(first.at(520, 134), kWhite);
  EXPECT_EQ(first.at(520, 133), kBlack);
  // Hidden at the end, keeping the last frame's values.
  EXPECT_FALSE(h.program.Shape2.Visible);
  EXPECT_EQ(h.program.Shape2.Width, 2.0f);
  EXPECT_EQ(h.pixel(262, 380), kBlack);
  EXPECT_EQ(h.pixel(511, 383), kBlack);
}

TEST(LineFind, LastFrameIsTwoPixelsAcross) {
  Full h;
  centre_at_512_384(h);
  runtime::Frame last;
  h.platform.on_present = [&](const runtime::Frame& f, long) {
    if (h.program.Shape2.Visible && h.program.Shape2.Width == 2.0f) last = f;
  };
  h.key('U');  // white background: the ring is black
  h.key('L');
  ASSERT_EQ(last.width(), 1024);
  // Of the 2 x 2 ring only (511, 383) is clear of the crosshair lines.
  EXPECT_EQ(last.at(511, 383), kBlack);
  EXPECT_EQ(last.at(513, 383), kWhite);
  EXPECT_EQ(last.at(511, 385), kWhite);
  EXPECT_EQ(h.pixel(511, 383), kWhite);
}

TEST(LineFind, RingKeepsItsColourAndFollowsTheCrosshairWhileTimersRun) {
  Full h;
  centre_at_512_384(h);
  std::vector<Seen> seen;
  record(h, seen);
  const runtime::Time t0 = h.platform.now();
  h.platform.push_key(vk::F1, t0);
  h.platform.push_key('L', t0);
  h.platform.push_key('Q', t0 + 1s);        // background red during the animation
  h.platform.push_key(vk::Right, t0 + 2s);  // centre to 513
  h.settle();
  const auto frames = visible(seen);
  ASSERT_EQ(frames.size(), 250u);
  EXPECT_EQ(frames.front().ring_left, kWhite);
  EXPECT_EQ(frames.front().background, kBlack);
  EXPECT_EQ(frames[200].ring_left, kWhite) << "the ring keeps the colour it started with";
  EXPECT_EQ(frames[200].background, RGB(255, 0, 0));
  EXPECT_EQ(frames[200].left, 513.0f - 50.0f);
  EXPECT_EQ(h.program.Shape2.BorderColor, kWhite);
  EXPECT_EQ(frames.back().left, 512.0f) << "centred on the moved crosshair";
  // The help went on printing inside the animation's frames; the red background erased what
  // came before it.
  EXPECT_EQ(h.program.helpline, 18);
  EXPECT_FALSE(h.program.TmrHelpview.Enabled);
}

TEST(LineFind, SecondLInsideTheFirstRunsWholeThenTheRestStaysHidden) {
  Full h;
  centre_at_512_384(h);
  std::vector<Seen> seen;
  record(h, seen);
  const runtime::Time t0 = h.platform.now();
  h.platform.push_key('L', t0);
  h.platform.push_key('L', t0 + 500ms);
  h.settle();
  const auto frames = visible(seen);
  // The outer run shows its first frames until the inner L arrives; the inner one runs all 250;
  // the outer's remaining frames run on the hidden circle.
  ASSERT_GT(frames.size(), 250u);
  const std::size_t outer = frames.size() - 250;
  EXPECT_GT(outer, 20u);
  EXPECT_LT(outer, 40u);
  EXPECT_EQ(frames[outer - 1].width, static_cast<float>(500 - 2 * (outer - 1)));
  for (std::size_t i = 0; i < 250; ++i) {
    EXPECT_EQ(frames[outer + i].width, static_cast<float>(500 - 2 * i));
  }
  EXPECT_FALSE(h.program.Shape2.Visible);
  EXPECT_EQ(h.program.Shape2.Width, 2.0f) << "the outer run finished its frames too";
  const runtime::Time took = h.platform.now() - t0;
  EXPECT_GE(took, h.platform.frame_period() * 500);
}

TEST(LineFind, EscInsideTheAnimationEndsAtOnce) {
  Full h;
  const runtime::Time t0 = h.platform.now();
  h.platform.push_key('L', t0);
  h.platform.push_key(vk::Escape, t0 + 1s);
  h.settle();
  EXPECT_TRUE(h.ended());
  EXPECT_TRUE(h.program.Shape2.Visible);
  EXPECT_GT(h.program.Shape2.Width, 100.0f);
}

}  // namespace
