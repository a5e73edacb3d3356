// K on sway: the crosshair goes to the device pixel under the pointer's hotspot, never the
// nearest one, at output scales 1, 1.5 (a logical size that is not whole) and 2, up to the last
// row and column, and the readouts stay whole. The pointer is a virtual pointer of the test's own,
// moved to exact positions of the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_client.h"
#include "fixture.h"
#include "pointer.h"
#include "support/colours.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace testing_support::colours;
using namespace std::chrono_literals;

// A position in half device pixels of the 1200x800 output, and the pixel under it.
struct Point {
  int half_x;
  int half_y;
  int x;
  int y;
};

struct PointerCase {
  const char* name;
  const char* scale;
  // Twice the layout's size in device pixels: sway truncates the logical height at 1.5 to 533
  // rows, 799.5 device rows.
  unsigned x_extent;
  unsigned y_extent;
  friend void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.name; }
};

// Where the red crosshair is on the black start screen: the red columns of a row away from its
// centre and the labels, and the red rows of such a column.
std::vector<int> red_columns(const runtime::Frame& f, int row) {
  std::vector<int> out;
  for (int x = 0; x < f.width(); ++x) {
    if (f.at(x, row) == kRed) out.push_back(x);
  }
  return out;
}
std::vector<int> red_rows(const runtime::Frame& f, int column) {
  std::vector<int> out;
  for (int y = 0; y < f.height(); ++y) {
    if (f.at(column, y) == kRed) out.push_back(y);
  }
  return out;
}

class SwayPointer : public WaylandTest, public testing::WithParamInterface<PointerCase> {};

TEST_P(SwayPointer, CrosshairOnThePixelUnderTheHotspot) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  const PointerCase& c = GetParam();
  start_sway(1, {std::string("output HEADLESS-1 mode 1200x800 position 0 0 scale ") + c.scale});
  // There from the start, so the seat has its pointer when the window appears.
  VirtualPointer pointer(session().socket_path());
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  ASSERT_EQ(rig.send("keys K"), "ok") << app.err();

  const Point points[] = {
      {600, 400, 300, 200},     // whole device pixels
      {902, 602, 451, 301},     // odd ones: between logical pixels at 1.5 and 2
      {901, 601, 450, 300},     // half a device pixel in: still that pixel, not the next
      {903, 603, 451, 301},     // half a pixel past an odd one
      {2397, 1597, 1198, 798},  // near the bottom, where 800 rows over 533 would give 799
      {2398, 1598, 1199, 799},  // the last column and row
      {0, 0, 0, 0},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "pointer at (" << p.half_x / 2.0 << ", " << p.half_y / 2.0
                                    << ") device pixels");
    pointer.move_to(static_cast<unsigned>(p.half_x), static_cast<unsigned>(p.half_y), c.x_extent,
                    c.y_extent);
    const std::string expected =
        "\"crosshair\":{\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + "}";
    std::string state;
    const bool there = e2e::wait_until(
        [&] {
          state = rig.send("state");
          return state.find(expected) != std::string::npos;
        },
        10s, 20ms);
    EXPECT_TRUE(there) << state;
    ASSERT_EQ(rig.send("shown").rfind("ok shown=", 0), 0u);
    const int row = p.y >= 400 ? 100 : 700;
    const int column = p.x >= 600 ? 100 : 1100;
    runtime::Frame screen;
    const bool drawn = e2e::wait_until(
        [&] {
          screen = capture(0);
          return screen.width() == 1200 && red_columns(screen, row) == std::vector<int>{p.x} &&
                 red_rows(screen, column) == std::vector<int>{p.y};
        },
        10s, 100ms);
    EXPECT_TRUE(drawn) << "red in row " << row << ": "
                       << testing::PrintToString(red_columns(screen, row)) << ", in column "
                       << column << ": " << testing::PrintToString(red_rows(screen, column));
  }
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait(10s), (e2e::ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, SwayPointer,
                         testing::Values(PointerCase{"Scale_1", "1", 2400, 1600},
                                         PointerCase{"Scale_1_5_NotWhole", "1.5", 2400, 1599},
                                         PointerCase{"Scale_2", "2", 2400, 1600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland_e2e
