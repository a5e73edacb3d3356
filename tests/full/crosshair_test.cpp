// The full edition's crosshair: arrow moves, step keys, origin and mouse tracking.
#include <gtest/gtest.h>

#include <cstring>

#include "base/geometry.h"
#include "base/keys.h"
#include "base/text.h"
#include "full/ostiv23.h"
#include "runtime/text_layout.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using runtime::RGB;
using Full = testing_support::Harness<full::Ostiv>;
namespace vk = runtime::vk;

struct Place {
  float line1_x1, line1_x2, line2_y1, line2_y2, inner_left, inner_top, outer_left, outer_top;
  float x_left, x_top, y_left, y_top;
};

Place place_of(const full::Ostiv& p) {
  return {p.Line1.X1,       p.Line1.X2,      p.Line2.Y1,       p.Line2.Y2,
          p.Shape1[0].Left, p.Shape1[0].Top, p.Shape1[1].Left, p.Shape1[1].Top,
          p.Label2.Left,    p.Label2.Top,    p.Label3.Left,    p.Label3.Top};
}

void expect_same(const Place& a, const Place& b) { EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0); }

TEST(FullCrosshair, ArrowsMoveLineMarkersAndReadoutsByGap) {
  Full h;
  auto& p = h.program;
  h.key(vk::Right);
  EXPECT_EQ(p.Line1.X1, 1.0f);
  EXPECT_EQ(p.Line1.X2, 1.0f);
  EXPECT_EQ(p.Shape1[0].Left, -1.0f);
  EXPECT_EQ(p.Shape1[1].Left, -4.0f);
  EXPECT_EQ(p.Label2.Left, 6.0f);
  EXPECT_EQ(p.Label2.Top, 5.0f);
  EXPECT_EQ(p.Label3.Top, 22.0f) << "directly under the X readout, by Label2.Height";
  EXPECT_EQ(p.Label2.Caption, "X:1");
  EXPECT_EQ(h.pixel(1, 400), kRed);
  EXPECT_EQ(h.pixel(0, 400), kBlack);

  h.key(vk::digit(3));
  h.key(vk::Up);  // from y = 0 up by 3: the line and the inner marker leave the screen
  EXPECT_EQ(p.Line2.Y1, -3.0f);
  EXPECT_EQ(p.Shape1[0].Top, -5.0f);
  EXPECT_EQ(p.Label2.Top, 2.0f);
  EXPECT_EQ(p.Label3.Caption, "Y:-3");
  for (int x : {20, 500, 1000}) EXPECT_EQ(h.pixel(x, 0), kBlack) << x;

  // Right then Left with the same gap puts everything back exactly.
  const Place before = place_of(p);
  h.keys({vk::Right, vk::Left, vk::Down, vk::Up});
  expect_same(before, place_of(p));

  // Label2.Height is read each time.
  p.Label2.Height = 30;
  h.key(vk::Down);
  EXPECT_EQ(p.Label3.Top, p.Line2.Y1 + 35.0f);
}

TEST(FullCrosshair, NumpadDigitsAndZeroLeaveTheStep) {
  Full h;
  h.key(vk::digit(7));
  for (int k : {vk::digit(0), vk::numpad(1), vk::numpad(5), vk::numpad(9), vk::numpad(0)}) {
    h.key(k);
    EXPECT_EQ(h.program.gap, 7) << k;
  }
}

TEST(FullCrosshair, OriginIsTheCentreRoundedAndReadoutsAreRelativeToIt) {
  Full h;
  auto& p = h.program;
  h.key(vk::digit(9));
  for (int i = 0; i < 22; ++i) h.key(vk::Right);  // x = 198
  h.key(vk::digit(2));
  h.key(vk::Right);                              // x = 200
  for (int i = 0; i < 75; ++i) h.key(vk::Down);  // y = 150
  h.key('Z');
  EXPECT_EQ(p.zerox, 200);
  EXPECT_EQ(p.zeroy, 150);
  EXPECT_EQ(p.Label2.Caption, "X:0");
  EXPECT_EQ(p.Label3.Caption, "Y:0");
  h.key(vk::Right);
  EXPECT_EQ(p.Label2.Caption, "X:2");
  EXPECT_EQ(p.Label3.Caption, "Y:0");
  EXPECT_EQ(p.zerox, 200) << "the origin does not follow the crosshair";
  h.key('Z');
  EXPECT_EQ(p.zerox, 202);
}

// Seven characters, the widest a readout gets on a 4K panel, are drawn whole inside the 63-px
// boxes: every ink pixel of the text lies in the box and shows on the screen.
TEST(FullReadouts, SevenCharactersFitTheirBoxes) {
  const std::pair<int, int> origins[] = {{1919, 1079}, {3839, 2159}, {1919, 2159}};
  for (const auto& [zx, zy] : origins) {
    Full h;
    auto& p = h.program;
    p.zerox = zx;
    p.zeroy = zy;
    h.key(vk::Space);
    for (const runtime::Label* label : {&p.Label2, &p.Label3}) {
      SCOPED_TRACE(label->Caption);
      ASSERT_EQ(label->Caption.size(), 7u);
      const runtime::Rect box{static_cast<int>(label->Left), static_cast<int>(label->Top),
                              static_cast<int>(label->Width), static_cast<int>(label->Height)};
      long ink = 0;
      long outside = 0;
      long missing = 0;
      runtime::for_each_ink(h.text, label->Font, box.x, box.y, runtime::utf8_to_u32(label->Caption),
                            [&](int x, int y) {
                              ++ink;
                              if (!box.contains(x, y)) ++outside;
                              if (h.pixel(x, y) != label->ForeColor) ++missing;
                            });
      EXPECT_GT(ink, 50);
      EXPECT_EQ(outside, 0) << "ink pixels outside the box";
      EXPECT_EQ(missing, 0) << "ink pixels not on the screen";
    }
  }
}

// The readouts print fractions with the user's separator, on a mouse move and on a refresh.
TEST(FullReadouts, FractionsUseTheRuntimesDecimalSeparator) {
  Full h(1024, 768, 60.0, ",");
  auto& p = h.program;
  h.key('K');
  h.mouse(300.5f, 200.25f);
  EXPECT_EQ(p.Label2.Caption, "X:300,5");
  EXPECT_EQ(p.Label3.Caption, "Y:200,25");
  h.key('Q');
  EXPECT_EQ(p.Label2.Caption, "X:300,5");
}

TEST(FullMouse, TrackingSnapsToThePointerWithoutRefresh) {
  Full h;
  auto& p = h.program;
  h.mouse(300, 200);
  EXPECT_EQ(p.Me.MousePointer, 0);
  EXPECT_EQ(h.platform.cursor(), runtime::Cursor::Arrow);
  EXPECT_EQ(p.Line1.X1, 0.0f) << "tracking off: the crosshair stays";

  h.key('K');
  EXPECT_EQ(p.Line1.X1, 0.0f) << "K alone moves nothing";
  h.key('Q');  // red background; labels cyan
  p.bred = 0;  // changed behind the screen's back: only a refresh would show it
  h.mouse(300.5f, 200);
  EXPECT_EQ(p.Me.MousePointer, 2);
  EXPECT_EQ(h.platform.cursor(), runtime::Cursor::Crosshair);
  EXPECT_EQ(p.Line1.X1, 300.5f);
  EXPECT_EQ(p.Line1.X2, 300.5f);
  EXPECT_EQ(p.Line2.Y1, 200.0f);
  EXPECT_EQ(p.Shape1[0].Left, 298.5f);
  EXPECT_EQ(p.Shape1[1].Top, 195.0f);
  EXPECT_EQ(p.Label2.Left, 305.5f);
  EXPECT_EQ(p.Label3.Top, 222.0f);
  EXPECT_EQ(p.Label2.Caption, "X:300.5");
  EXPECT_EQ(p.Label3.Caption, "Y:200");
  EXPECT_EQ(p.Label4.Caption, "Back R:255  G:000  B:000") << "no refresh on a mouse move";
  EXPECT_EQ(h.pixel(700, 700), RGB(255, 0, 0));

  // An arrow moves away from the pointer until the next move.
  h.key(vk::Left);
  EXPECT_EQ(p.Line1.X1, 299.5f);
  h.mouse(10, 20);
  EXPECT_EQ(p.Line1.X1, 10.0f);

  h.key('K');
  h.mouse(500, 500);
  EXPECT_EQ(p.Me.MousePointer, 0);
  EXPECT_EQ(h.platform.cursor(), runtime::Cursor::Arrow);
  EXPECT_EQ(p.Line1.X1, 10.0f);
}

}  // namespace
