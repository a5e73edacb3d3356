// Touchscreen positions to screen pixels, and the slots of multi-touch protocol B.
#include "runtime/platform/kms/touch.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

#include "base/geometry.h"

namespace runtime::kms {

// Scales device positions to pixels and follows one leading finger through the slots. The slots
// are loaded whole by reset, then changed event by event by take; both tell first_ of fingers
// coming and going, and it decides which slot leads. They set moved_ when the leader's position
// may have changed, and frame hands that position out once.
float absolute_pixel(int value, int min, int max, int size) {
  if (size <= 0) return 0;
  // Both ends count: 0..4095 spans 4096, so 2048 on 1920 pixels lands at 960. An empty range still
  // divides by 1.
  const double span = std::max(1.0, static_cast<double>(max) - min + 1);
  const double at = (static_cast<double>(value) - min) * size / span;
  return std::clamp(pixel_under(at), 0.0f, static_cast<float>(size - 1));
}

void Slots::reset(int current, const std::vector<int>& tracking, const std::vector<int>& x,
                  const std::vector<int>& y) {
  const std::size_t count = tracking.size();
  if (slots_.size() < count) slots_.resize(count);
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    const int id = s < count ? tracking[s] : -1;
    // A different id in the slot is another finger, so the old one is lifted before the new one is
    // recorded.
    const bool same = slot.id >= 0 && slot.id == id;
    if (slot.id >= 0 && !same) first_.up(static_cast<int>(s));
    if (id >= 0 && !same) first_.resting(static_cast<int>(s));
    slot.id = id;
    if (s < x.size()) slot.x = x[s];
    if (s < y.size()) slot.y = y[s];
    // Its position may have changed while events were lost.
    if (same && first_.leads(static_cast<int>(s))) moved_ = true;
  }
  current_ = current;
}

Slots::Slot* Slots::current() {
  if (current_ < 0 || static_cast<std::size_t>(current_) >= slots_.size()) return nullptr;
  return &slots_[static_cast<std::size_t>(current_)];
}

void Slots::take(int code, int value) {
  if (code == ABS_MT_SLOT) {
    current_ = value;
    return;
  }
  Slot* slot = current();
  if (slot == nullptr) return;
  if (code == ABS_MT_TRACKING_ID) {
    // A new id may replace a live one without a lift between.
    if (slot->id >= 0) first_.up(current_);
    slot->id = value;
    if (value >= 0 && first_.down(current_)) moved_ = true;
  } else if (code == ABS_MT_POSITION_X || code == ABS_MT_POSITION_Y) {
    (code == ABS_MT_POSITION_X ? slot->x : slot->y) = value;
    if (slot->id >= 0 && first_.leads(current_)) moved_ = true;
  }
}

bool Slots::frame(int& x, int& y) {
  // Here x and y keep the caller's values.
  if (!moved_) return false;
  moved_ = false;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    if (slots_[s].id >= 0 && first_.leads(static_cast<int>(s))) {
      x = slots_[s].x;
      y = slots_[s].y;
      return true;
    }
  }
  return false;
}

}  // namespace runtime::kms
