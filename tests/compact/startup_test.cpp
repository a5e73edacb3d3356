// The compact edition's first screen, key table and status refresh, on the headless backend.
#include <gtest/gtest.h>

#include <cstring>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using testing_support::count_ink;
using Compact = testing_support::Harness<compact::Ostiv>;
namespace vk = runtime::vk;

// Each Rect is left, top, width, height in pixels. The Y box starts at 27 = 10 + 17, right where
// the X box ends, so ink in one box is never counted for the other.
constexpr runtime::Rect kXBox{10, 10, 93, 17};
constexpr runtime::Rect kYBox{10, 27, 93, 17};
constexpr runtime::Rect kReadoutBox{651, 585, 148, 13};
constexpr runtime::Rect kHelpBox{50, 36, 224, 599};

// The sizes are compared first, and the short circuit keeps memcmp from reading past the smaller
// frame. A pixel takes four bytes, and the cast to size_t comes before the multiplications so that
// they are not done in int.
bool same_frame(const runtime::Frame& a, const runtime::Frame& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.width()) * a.height() * 4) == 0;
}

TEST(CompactStartup, FirstScreenAsDesigned) {
  Compact h(1024, 768);
  const auto& f = h.frame();
  // The crosshair and its markers: tests/editions/both_editions_test.cpp.
  // Red readouts in their boxes, the white colour readout in its own and nowhere else, and no
  // green: the key help is hidden.
  EXPECT_GT(count_ink(f, kRed, kXBox, kXBox).inside, 8);
  EXPECT_GT(count_ink(f, kRed, kYBox, kYBox).inside, 8);
  // The area counted is the whole frame and the box is the readout's, so an outside count of zero
  // shows that no white lies anywhere else. With an empty box, as for green below, every matching
  // pixel counts as outside.
  const auto white = count_ink(f, kWhite, kReadoutBox, f.bounds());
  EXPECT_GT(white.inside, 30);
  EXPECT_EQ(white.outside, 0);
  EXPECT_EQ(count_ink(f, kGreen, {}, f.bounds()).outside, 0);

  const auto& p = h.program;
  EXPECT_EQ(p.Label2.Caption, "X:0");
  EXPECT_EQ(p.Label3.Caption, "Y:0");
  EXPECT_EQ(p.Label4.Caption, "R: 000     G: 000     B: 000");
  EXPECT_EQ(p.Label4.Font, runtime::FontSpec{}) << "the runtime's default face";
  // The parentheses are needed: without them the preprocessor would split the braced initialiser
  // at its commas into extra macro arguments.
  EXPECT_EQ(p.Label2.Font, (runtime::FontSpec{"굴림", 12, true}));
  EXPECT_FALSE(p.Label1.Visible);
  EXPECT_EQ(p.gap, 1);
  // Line ends are held at 15 units to the pixel, so a 1024 by 768 screen gives 11520 for Y2 and
  // 15360 for X2.
  EXPECT_EQ(p.Line1.Y2, 768.0f * 15);
  EXPECT_EQ(p.Line2.X2, 1024.0f * 15);
  EXPECT_EQ(h.platform.title(), "OSTIV POSITION");
  EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();
}

// Components are padded with zeros to three digits, so 16 reads 016 and the readout keeps its
// length for every value from 0 to 255.
TEST(CompactStartup, ColourReadoutFormat) {
  EXPECT_EQ(compact::colour_readout(255, 0, 16), "R: 255     G: 000     B: 016");
}

TEST(CompactKeys, RightMovesCrosshairAndPlacesReadouts) {
  Compact h;
  h.key(vk::Right);
  const auto& p = h.program;
  // One press at the starting step of 1 takes the crosshair from x 0 to 1. The readouts leave
  // their starting place at 10 and stand 5 to the right of the crosshair, at 1 + 5 = 6, with the Y
  // readout 17 below the X one: 5 + 17 = 22.
  EXPECT_EQ(p.Line1.X1, 1.0f);
  EXPECT_EQ(p.Shape1[0].Left, -1.0f);
  EXPECT_EQ(p.Label2.Left, 6.0f);
  EXPECT_EQ(p.Label2.Top, 5.0f);
  EXPECT_EQ(p.Label3.Left, 6.0f);
  EXPECT_EQ(p.Label3.Top, 22.0f);
  EXPECT_EQ(p.Label2.Caption, "X:1");
  EXPECT_EQ(p.Label3.Caption, "Y:0");
  EXPECT_EQ(h.pixel(1, 300), kRed);
  // The column the line has left must be painted with the background again.
  EXPECT_EQ(h.pixel(0, 300), kBlack);
}

TEST(CompactKeys, PresetsAndStepsSetTheBackgroundButRecolourNoLabel) {
  Compact h;
  auto& p = h.program;
  struct Case {
    int key;
    runtime::Color background;
    const char* readout;
  };
  const std::vector<Case> cases = {
      {'Q', kRed, "R: 255     G: 000     B: 000"},
      {'W', kGreen, "R: 000     G: 255     B: 000"},
      {'E', kBlue, "R: 000     G: 000     B: 255"},
      {'R', RGB(255, 255, 0), "R: 255     G: 255     B: 000"},
      {'T', RGB(255, 0, 255), "R: 255     G: 000     B: 255"},
      {'Y', RGB(0, 255, 255), "R: 000     G: 255     B: 255"},
      {'U', kWhite, "R: 255     G: 255     B: 255"},
      {'I', kBlack, "R: 000     G: 000     B: 000"},
      {'S', RGB(1, 0, 0), "R: 001     G: 000     B: 000"},
      {'D', RGB(1, 1, 0), "R: 001     G: 001     B: 000"},
      {'F', RGB(1, 1, 1), "R: 001     G: 001     B: 001"},
      {'X', RGB(0, 1, 1), "R: 000     G: 001     B: 001"},
      {'C', RGB(0, 0, 1), "R: 000     G: 000     B: 001"},
      {'V', kBlack, "R: 000     G: 000     B: 000"},
      {'V', kBlack, "R: 000     G: 000     B: 000"},  // below 0 stays 0
  };
  for (const Case& c : cases) {
    h.key(c.key);
    // The crosshair stays at 0,0 here, so the middle of the screen shows plain background.
    EXPECT_EQ(h.pixel(512, 384), c.background) << static_cast<char>(c.key);
    EXPECT_EQ(p.Label4.Caption, c.readout) << static_cast<char>(c.key);
    EXPECT_EQ(p.Label2.ForeColor, kRed);
    EXPECT_EQ(p.Label3.ForeColor, kRed);
    EXPECT_EQ(p.Label4.ForeColor, kWhite);
    EXPECT_EQ(p.Label1.ForeColor, kGreen);
    EXPECT_EQ(p.Line1.BorderColor, kRed);
  }
  // Clamping with larger steps.
  p.bred = 250;
  // The digit sets the step first: 250 + 9 = 259 is held at 255, and below 3 - 5 = -2 is held at
  // 0.
  h.keys({'9', 'S'});
  EXPECT_EQ(p.bred, 255);
  p.bred = 3;
  h.keys({'5', 'X'});
  EXPECT_EQ(p.bred, 0);
  // On red, the red readouts are drawn but no longer stand out; nothing recolours them.
  h.key('Q');
  EXPECT_EQ(count_ink(h.frame(), kRed, kXBox, kXBox).outside, 0);
  EXPECT_EQ(p.Label2.ForeColor, kRed);
}

TEST(CompactKeys, CrosshairColourKeysWriteTheFourControlsAndLastThroughPresets) {
  Compact h;
  auto& p = h.program;
  // The crosshair starts red, so F5 proves something only after another colour. The closing F6
  // leaves it green for the loop below.
  for (const auto& [key, colour] : std::vector<std::pair<int, runtime::Color>>{
           {vk::F6, kGreen}, {vk::F7, kBlue}, {vk::F8, kWhite}, {vk::F5, kRed}, {vk::F6, kGreen}}) {
    h.key(key);
    for (auto c : {p.Line1.BorderColor, p.Line2.BorderColor, p.Shape1[0].BorderColor,
                   p.Shape1[1].BorderColor}) {
      EXPECT_EQ(c, colour);
    }
    EXPECT_EQ(h.pixel(0, 300), colour);
    EXPECT_EQ(h.pixel(300, 0), colour);
  }
  // None of these keys makes the background pure green, and the help that F1 shows starts at x 50,
  // so green at 0,300 can only be the crosshair.
  for (int k : std::initializer_list<int>{'Q', 'I', 'U', 'S', 'C', vk::F1, 'Z'}) {
    h.key(k);
    EXPECT_EQ(h.pixel(0, 300), kGreen) << k;
  }
  EXPECT_EQ(p.Label2.ForeColor, kRed) << "the crosshair keys recolour no label";
}

TEST(CompactKeys, UnlistedKeysOnlyRewriteTheReadouts) {
  Compact h;
  // Held by value, since the keys below redraw the screen and the two pictures are compared at the
  // end.
  const runtime::Frame before = h.frame();
  for (int k : std::initializer_list<int>{'K', 'L', 'P', 'G', 'B', 'H', 'N', 'J', 'M', vk::Shift,
                                          vk::numpad(5), vk::numpad(0), vk::Digit0, vk::function(2),
                                          vk::Space}) {
    h.key(k);
    EXPECT_FALSE(h.ended());
    // Digit0 and the numpad digits must leave the step alone.
    EXPECT_EQ(h.program.gap, 1) << k;
    EXPECT_EQ(h.program.Label2.Caption, "X:0");
    EXPECT_EQ(h.program.Label4.Caption, "R: 000     G: 000     B: 000");
  }
  EXPECT_TRUE(same_frame(before, h.frame()));
  EXPECT_EQ(h.program.Label2.Left, 10.0f) << "only the arrows move the readouts";
}

TEST(CompactKeys, DigitsSetTheStepOfMoves) {
  Compact h;
  // Right at step 3 gives x 3, two Downs give y 6, and Left at step 9 gives 3 - 9 = -6: positions
  // may go below zero.
  h.keys({'3', vk::Right, vk::Down, vk::Down, '9', vk::Left});
  EXPECT_EQ(h.program.gap, 9);
  EXPECT_EQ(h.program.Label2.Caption, "X:-6");
  EXPECT_EQ(h.program.Label3.Caption, "Y:6");
}

// Far off the screen: tests/editions/both_editions_test.cpp.
TEST(CompactKeys, ZSetsTheOrigin) {
  Compact h;
  auto& p = h.program;
  // Two moves of 5 reach 10, which Z stores as the origin. The next move of 2 reaches 12, shown as
  // 12 - 10 = 2.
  h.keys({'5', vk::Right, vk::Right, 'Z', '2', vk::Right});
  EXPECT_EQ(p.zerox, 10);
  EXPECT_EQ(p.Label2.Caption, "X:2");
}

TEST(CompactHelp, F1ShowsGreenCaptionInItsBoxAndHidesItAgain) {
  Compact h;
  h.key(vk::F1);
  EXPECT_TRUE(h.program.Label1.Visible);
  const auto green = count_ink(h.frame(), kGreen, kHelpBox, h.frame().bounds());
  EXPECT_GT(green.inside, 500);
  EXPECT_EQ(green.outside, 0);
  // Lines of text start at the label's left edge, one per text line, from its top.
  EXPECT_GT(count_ink(h.frame(), kGreen, kHelpBox, {50, 36, 20, 20}).inside, 0);
  h.key(vk::F1);
  EXPECT_FALSE(h.program.Label1.Visible);
  EXPECT_EQ(count_ink(h.frame(), kGreen, {}, h.frame().bounds()).outside, 0);
}

TEST(CompactHelp, CaptionIsClippedAtTheLabelsBottom) {
  Compact h;
  auto& p = h.program;
  // The height is set before F1 so that the first drawing of the help is already clipped. The
  // label then covers rows 36 to 75, and the strip 72 to 75 checked last is its bottom four rows.
  p.Label1.Height = 40;  // room for two lines and a part of the third
  h.key(vk::F1);
  const runtime::Rect box{50, 36, 224, 40};
  const auto green = count_ink(h.frame(), kGreen, box, h.frame().bounds());
  EXPECT_GT(green.inside, 50);
  EXPECT_EQ(green.outside, 0);
  EXPECT_GT(count_ink(h.frame(), kGreen, box, {50, 72, 224, 4}).inside, 0)
      << "the third line shows down to the label's bottom";
}

}  // namespace
