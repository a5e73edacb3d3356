// Tablets and touchscreens on the bare console: an absolute position to the screen pixel under
// it, and of a multi-touch screen's fingers the first one only, from the events a kernel sends.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <optional>
#include <utility>
#include <vector>

#include "runtime/platform/kms/touch.h"

namespace {

using runtime::kms::absolute_pixel;
using runtime::kms::Slots;

struct AxisCase {
  int value, min, max, size;
  float pixel;
};

// Each of the axis' values covers an equal share of the screen and lands on the floor of its
// place, where the nearest pixel would be one further.
TEST(KmsAbsolute, APositionLandsOnThePixelItFallsIn) {
  const AxisCase cases[] = {
      {0, 0, 999, 1024, 0},          {313, 0, 999, 1024, 320},  // 320.512
      {999, 0, 999, 1024, 1022},     {1, 0, 1, 3, 1},           // 1.5
      {32767, 0, 32767, 1024, 1023},                            // a tablet's range over a screen
      {16383, 0, 32767, 1024, 511},                             // 511.97
      {100, 100, 1123, 1024, 0},                             // as many values as pixels, from 100
      {1123, 100, 1123, 1024, 1023}, {-5, 0, 999, 1024, 0},  // outside the range: on the edge
      {5000, 0, 999, 1024, 1023},    {7, 7, 7, 800, 0},      // a range of one value
  };
  for (const AxisCase& c : cases) {
    EXPECT_EQ(absolute_pixel(c.value, c.min, c.max, c.size), c.pixel)
        << c.value << " of " << c.min << ".." << c.max << " over " << c.size;
  }
}

// Events of one frame, as (code, value) of EV_ABS, then the frame's end.
std::optional<std::pair<int, int>> frame(Slots& slots, std::vector<std::pair<int, int>> events) {
  for (const auto& [code, value] : events) slots.take(code, value);
  int x = -1;
  int y = -1;
  if (!slots.frame(x, y)) return std::nullopt;
  return std::make_pair(x, y);
}

using Pos = std::optional<std::pair<int, int>>;
constexpr Pos kNone = std::nullopt;
Pos at(int x, int y) { return std::make_pair(x, y); }

TEST(KmsMultitouch, TheFirstFingerMovesAndNoOtherTakesOverUntilAllAreOff) {
  Slots s;
  s.reset(0, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0});
  // The first finger in slot 0.
  EXPECT_EQ(
      frame(s, {{ABS_MT_TRACKING_ID, 10}, {ABS_MT_POSITION_X, 100}, {ABS_MT_POSITION_Y, 200}}),
      at(100, 200));
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_X, 110}}), at(110, 200));
  // A second finger in slot 1 moves nothing, also when it moves.
  EXPECT_EQ(frame(s, {{ABS_MT_SLOT, 1},
                      {ABS_MT_TRACKING_ID, 11},
                      {ABS_MT_POSITION_X, 500},
                      {ABS_MT_POSITION_Y, 600}}),
            kNone);
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_Y, 610}}), kNone);
  // Both in one frame: the first one's place.
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_X, 520}, {ABS_MT_SLOT, 0}, {ABS_MT_POSITION_Y, 210}}),
            at(110, 210));
  // The first lifts: the second stays without leading, and a third touching meanwhile too.
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, -1}}), kNone);
  EXPECT_EQ(frame(s, {{ABS_MT_SLOT, 1}, {ABS_MT_POSITION_X, 530}}), kNone);
  EXPECT_EQ(frame(s, {{ABS_MT_SLOT, 2}, {ABS_MT_TRACKING_ID, 12}, {ABS_MT_POSITION_X, 50}}), kNone);
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, -1}, {ABS_MT_SLOT, 1}, {ABS_MT_TRACKING_ID, -1}}),
            kNone);
  // All off: the next touch leads, in slot 1, where the kernel sends no position that did not
  // change: the slot's last one.
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, 13}, {ABS_MT_POSITION_Y, 400}}), at(530, 400));
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, -1}, {ABS_MT_TRACKING_ID, 14}}), at(530, 400))
      << "a new finger on the same slot in one frame";
  // A slot beyond those followed changes nothing.
  EXPECT_EQ(frame(s, {{ABS_MT_SLOT, 40}, {ABS_MT_TRACKING_ID, 15}, {ABS_MT_POSITION_X, 1}}), kNone);
}

// Fingers found down when the device is opened or after it lost events: one whose touch was not
// seen never leads, and the first finger still down with the same id goes on leading from where
// the device says it is.
TEST(KmsMultitouch, FingersFoundDownAreTakenAsTheyAre) {
  Slots s;
  s.reset(0, {7, -1}, {10, 0}, {20, 0});
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_X, 11}}), kNone) << "found down at opening";
  EXPECT_EQ(frame(s, {{ABS_MT_SLOT, 1}, {ABS_MT_TRACKING_ID, 8}, {ABS_MT_POSITION_X, 300}}), kNone)
      << "a touch while one rests";
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, -1}, {ABS_MT_SLOT, 0}, {ABS_MT_TRACKING_ID, -1}}),
            kNone);
  EXPECT_EQ(frame(s, {{ABS_MT_TRACKING_ID, 9}, {ABS_MT_POSITION_X, 40}}), at(40, 20));

  // Events lost: slot 0 still has finger 9, moved; slot 1 has a new finger.
  s.reset(1, {9, 21}, {45, 700}, {25, 800});
  EXPECT_EQ(frame(s, {}), at(45, 25));
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_X, 710}}), kNone);
  // Lost again, and meanwhile finger 9 lifted and finger 22 touched in its slot: not seen, so
  // it does not lead.
  s.reset(0, {22, 21}, {60, 710}, {70, 800});
  EXPECT_EQ(frame(s, {{ABS_MT_POSITION_X, 61}}), kNone);
}

}  // namespace
