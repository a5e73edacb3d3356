// Absolute positions on a bare console: a tablet's or a touchscreen's axis to the screen pixel
// under it, and the fingers of a multi-touch screen (the kernel's protocol B slots) down to the
// one that moves the pointer.
#pragma once

#include <vector>

#include "runtime/platform/touch/first_finger.h"

namespace runtime::kms {

// The screen pixel under `value` on an axis that runs from `min` to `max` across `size` pixels:
// each of the axis' max - min + 1 values covers an equal share of the screen, the first at the
// left or top edge, and a position falls in the pixel it lies in (the floor, as a pointer's
// does), never the nearest. A value outside the range stays on the edge pixel.
float absolute_pixel(int value, int min, int max, int size);

// A multi-touch screen's slots as its events tell them, and its first finger (FirstFinger). The
// kernel sends a slot's position only when it changes, so each slot keeps its last one: a finger
// that touches where the slot's previous finger lifted comes with no position at all.
class Slots {
 public:
  // Each slot's tracking id (-1: no finger) and position as the device has them now, and the
  // slot the next events are for: on opening the device and after it dropped events. A finger
  // found down that was not down before moves nothing (its touch was not seen); the first
  // finger still down with the same id goes on leading.
  void reset(int current, const std::vector<int>& tracking, const std::vector<int>& x,
             const std::vector<int>& y);
  // One ABS_MT_SLOT, ABS_MT_TRACKING_ID, ABS_MT_POSITION_X or ABS_MT_POSITION_Y event's code and
  // value; other codes change nothing.
  void take(int code, int value);
  // At the end of a frame (SYN_REPORT): true when the first finger touched or moved in it, with
  // its position.
  bool frame(int& x, int& y);

 private:
  struct Slot {
    int id = -1;
    int x = 0;
    int y = 0;
  };
  Slot* current();

  std::vector<Slot> slots_;
  int current_ = 0;
  FirstFinger first_;
  bool moved_ = false;
};

}  // namespace runtime::kms
