// What both editions do alike, on the headless backend: each case runs once for ostiv23 and once
// for ostiv.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
namespace vk = runtime::vk;

template <typename Program>
class BothEditions : public testing::Test {
 protected:
  using Harness = testing_support::Harness<Program>;
};

using Editions = testing::Types<full::Ostiv, compact::Ostiv>;
class EditionNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, full::Ostiv> ? "Full" : "Compact";
  }
};
TYPED_TEST_SUITE(BothEditions, Editions, EditionNames);

// The crosshair starts on the top row and the left column, its markers around (0, 0).
TYPED_TEST(BothEditions, FirstScreenHasTheCrosshairOnTheOrigin) {
  typename TestFixture::Harness h(1024, 768);
  for (int y : {0, 1, 100, 767}) EXPECT_EQ(h.pixel(0, y), kRed) << "column 0, row " << y;
  for (int x : {0, 1, 500, 1023}) EXPECT_EQ(h.pixel(x, 0), kRed) << "row 0, column " << x;
  EXPECT_EQ(h.pixel(2, 2), kRed) << "inner marker corner";
  EXPECT_EQ(h.pixel(5, 5), kRed) << "outer marker corner";
  EXPECT_EQ(h.pixel(1, 1), kBlack);
  EXPECT_EQ(h.pixel(3, 3), kBlack);
  EXPECT_EQ(h.pixel(512, 384), kBlack);
}

TYPED_TEST(BothEditions, EscEndsAtOnceWithoutRefresh) {
  typename TestFixture::Harness h;
  h.program.bred = 255;  // a refresh would paint the screen red
  h.key(vk::Escape);
  EXPECT_TRUE(h.ended());
  EXPECT_EQ(h.pixel(512, 384), kBlack);
}

// Far beyond the 16-bit range, as a long-held arrow key gets it, and beyond 32 bits: Z sets the
// origin there, saturated where it must be, and the program goes on.
TYPED_TEST(BothEditions, OriginFarOffScreenNeverEndsTheProgram) {
  struct Case {
    float x, y;
    int zerox, zeroy;
    const char* x_readout;
    const char* y_readout;  // nullptr: not checked
  };
  for (const Case& c : {Case{40000.0f, -70000.5f, 40000, -70000, "X:0", "Y:-0.5"},
                        Case{40000.5f, -1e10f, 40000, std::numeric_limits<std::int32_t>::min(),
                             "X:0.5", nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    typename TestFixture::Harness h;
    auto& p = h.program;
    p.Line1.X1 = p.Line1.X2 = c.x;
    p.Line2.Y1 = p.Line2.Y2 = c.y;
    h.key('Z');
    EXPECT_FALSE(h.ended());
    EXPECT_EQ(p.zerox, c.zerox);
    EXPECT_EQ(p.zeroy, c.zeroy);
    EXPECT_EQ(p.Label2.Caption, c.x_readout);
    if (c.y_readout != nullptr) {
      EXPECT_EQ(p.Label3.Caption, c.y_readout);
    }
  }
}

// A fraction in the readouts takes the runtime's decimal separator on a refresh.
TYPED_TEST(BothEditions, FractionalReadoutsUseTheRuntimesDecimalSeparator) {
  typename TestFixture::Harness h(1024, 768, 60.0, ",");
  auto& p = h.program;
  p.Line1.X1 = 12.5f;
  h.key(vk::Space);
  EXPECT_EQ(p.Label2.Caption, "X:12,5");
}

}  // namespace
