// What each of the two buffers a page flip swaps lacks of the frame to show: a present rewrites
// in the back buffer only what changed in the presents since that buffer was last written.
#pragma once

#include <vector>

#include "base/frame.h"
#include "base/geometry.h"
#include "runtime/platform/damage.h"

namespace runtime::kms {

class SwapDamage {
 public:
  // Brings the back buffer up to `frame`, which changed `changed` since the last present; the
  // front buffer learns of the change too.
  void write(const Frame& frame, const std::vector<Rect>& changed, Pixel* back, int stride) {
    for (Damage& d : buffers_) d.add(changed);
    buffers_[back_].write(frame, back, stride);
  }
  // The back buffer is on the screen now, and the front one is the back.
  void flipped() { back_ = 1 - back_; }
  // A flip failed: what either buffer shows next is rewritten whole.
  void failed() {
    for (Damage& d : buffers_) d.add_all();
  }

 private:
  Damage buffers_[2];
  int back_ = 0;
};

}  // namespace runtime::kms
