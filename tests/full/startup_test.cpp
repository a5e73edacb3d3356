// The full edition's first screen, key dispatch tail and status refresh, on the headless backend.
#include <gtest/gtest.h>

#include <cstring>

#include "base/keys.h"
#include "full/ostiv23.h"
#include "runtime/compositor.h"
#include "runtime/text_layout.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using testing_support::count_ink;
using Full = testing_support::Harness<full::Ostiv>;
namespace vk = runtime::vk;

TEST(FullStartup, FirstScreenAsDesigned) {
  Full h(1024, 768);
  const auto& f = h.frame();
  // The crosshair and its markers: tests/editions/both_editions_test.cpp.
  EXPECT_EQ(h.pixel(1023, 767), kBlack);
  // Every label in white inside its own box, nowhere else.
  const std::vector<runtime::Rect> boxes = {{10, 10, 63, 17},
                                            {10, 27, 63, 17},
                                            {599, 563, 216, 13},
                                            {599, 579, 216, 13},
                                            {735, 540, 58, 16}};
  for (const auto& b : boxes) {
    EXPECT_GT(count_ink(f, kWhite, b, b).inside, 8) << "label at " << b.x << "," << b.y;
  }
  // An empty box makes every white pixel in the frame count as outside. The label boxes don't
  // overlap, so no pixel is summed twice and equal totals mean no white elsewhere.
  long all_white = count_ink(f, kWhite, {}, f.bounds()).outside;
  long in_boxes = 0;
  for (const auto& b : boxes) in_boxes += count_ink(f, kWhite, b, b).inside;
  EXPECT_EQ(all_white, in_boxes) << "white pixels outside the label boxes";

  const auto& p = h.program;
  EXPECT_EQ(p.Label2.Caption, "X:0");
  EXPECT_EQ(p.Label3.Caption, "Y:0");
  EXPECT_EQ(p.Label4.Caption, "Back R:000  G:000  B:000");
  EXPECT_EQ(p.Label5.Caption, "Line R:255  G:000  B:000");
  EXPECT_EQ(p.Label6.Caption, "Ver 2.3");
  EXPECT_EQ(p.gap, 1);
  EXPECT_EQ(p.bred + p.bgreen + p.bblue, 0);
  EXPECT_EQ(p.lred, 255);
  EXPECT_FALSE(p.Timer1.Enabled);
  EXPECT_FALSE(p.TmrHelpview.Enabled);
  EXPECT_FALSE(p.Shape2.Visible);
  // The far ends of the lines are the window's size in twips, written as pixels.
  EXPECT_EQ(p.Line1.Y2, 768.0f * 15);
  // 1024 * 15 = 15360, far past the right edge, so the line spans the whole window.
  EXPECT_EQ(p.Line2.X2, 1024.0f * 15);
  EXPECT_EQ(h.platform.title(), "OSTIV POSITION");
  // Every caption fits its box on one line in the faces installed for it.
  for (const auto* l : {&p.Label2, &p.Label3, &p.Label4, &p.Label5, &p.Label6}) {
    // The wrapping uses the label's own font and width, so a wider face or a longer caption shows
    // up here as a second line.
    EXPECT_EQ(runtime::wrap_text(h.text, l->Font, runtime::utf8_to_u32(l->Caption),
                                 static_cast<int>(l->Width))
                  .size(),
              1u)
        << l->Caption;
  }
  // The message is built only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();
}

TEST(FullStartup, SmallScreenLeavesFixedLabelsOutside) {
  Full h(640, 480);
  // The box from (10, 10), 34 pixels high, holds both 17-pixel readouts. The other labels start at
  // y = 540 or lower, below a 480-pixel window, so no white may appear outside it.
  EXPECT_EQ(count_ink(h.frame(), kWhite, {10, 10, 63, 34}, h.frame().bounds()).outside, 0);
  // The label keeps its designed place; it isn't moved to fit the smaller screen.
  EXPECT_EQ(h.program.Label6.Left, 735.0f);
}

TEST(FullKeys, UnlistedKeysAndModifiersOnlyRefresh) {
  Full h;
  // A copy, so that the keys below can't change what the last frame is compared with.
  const runtime::Frame before = h.frame();
  for (int k : {vk::Shift, vk::Control, vk::Space, vk::function(2), vk::numpad(5), 0x0d, 200}) {
    h.key(k);
    EXPECT_FALSE(h.ended());
    EXPECT_EQ(h.program.Label2.Caption, "X:0");
    EXPECT_EQ(h.program.Label4.Caption, "Back R:000  G:000  B:000");
    EXPECT_EQ(h.program.Label2.ForeColor, kWhite);
    EXPECT_EQ(h.program.Line1.BorderColor, kRed);
  }
  // Compares the whole picture byte by byte, four bytes to a pixel at the default 1024 by 768,
  // after all the keys have run.
  EXPECT_EQ(std::memcmp(before.data(), h.frame().data(), 1024u * 768u * 4u), 0);
  // The first key does not move the readouts: they keep their designed places.
  EXPECT_EQ(h.program.Label2.Left, 10.0f);
  EXPECT_EQ(h.program.Label3.Top, 27.0f);
}

TEST(FullKeys, RefreshGivesLabelsTheInverseOfTheBackground) {
  Full h;
  auto& p = h.program;
  struct Case {
    int r, g, b;
    runtime::Color inverse;
  };
  // Each component is inverted on its own as 255 minus its value: 128 gives 127, and (5, 0, 255)
  // gives (250, 255, 0).
  for (const Case& c : std::vector<Case>{{255, 255, 255, kBlack},
                                         {128, 128, 128, RGB(127, 127, 127)},
                                         {0, 128, 255, RGB(255, 127, 0)},
                                         {5, 0, 255, RGB(250, 255, 0)}}) {
    // The components are set directly, without the colour keys, so whatever changes on screen
    // comes from the refresh that Space triggers.
    p.bred = static_cast<std::int16_t>(c.r);
    p.bgreen = static_cast<std::int16_t>(c.g);
    p.bblue = static_cast<std::int16_t>(c.b);
    p.lgreen = 200;
    h.key(vk::Space);
    // The middle of the window is clear of the labels and of the crosshair, which still stands at
    // 0, so this pixel shows plain background.
    EXPECT_EQ(h.pixel(512, 384), RGB(c.r, c.g, c.b));
    for (auto* l : {&p.Label2, &p.Label3, &p.Label4, &p.Label5, &p.Label6}) {
      EXPECT_EQ(l->ForeColor, c.inverse);
    }
    EXPECT_GT(count_ink(h.frame(), c.inverse, {599, 579, 216, 13}, {599, 579, 216, 13}).inside, 8);
    EXPECT_EQ(p.Line1.BorderColor, RGB(255, 200, 0));
    EXPECT_EQ(h.pixel(0, 300), RGB(255, 200, 0));
  }
  // The values of the last case remain, and each component is padded to three digits, 5 becoming
  // 005.
  EXPECT_EQ(p.Label4.Caption, "Back R:005  G:000  B:255");
  EXPECT_EQ(p.Label5.Caption, "Line R:255  G:200  B:000");
}

TEST(FullMarks, HideTwiceShowOnceShowsAll) {
  Full h;
  auto& p = h.program;
  p.hide_marks();
  // Hiding is not counted: after two calls a single show_marks has to bring everything back.
  p.hide_marks();
  h.key(vk::Space);
  EXPECT_EQ(h.pixel(0, 300), kBlack);
  // The empty box again counts the whole frame, so no label may have left any ink.
  EXPECT_EQ(count_ink(h.frame(), kWhite, {}, h.frame().bounds()).outside, 0);
  p.show_marks();
  h.key(vk::Space);
  EXPECT_EQ(h.pixel(0, 300), kRed);
  EXPECT_GT(count_ink(h.frame(), kWhite, {735, 540, 58, 16}, {735, 540, 58, 16}).inside, 8);
}

}  // namespace
