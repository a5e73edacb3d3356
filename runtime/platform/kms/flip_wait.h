// The completion of the page flip asked for last, read from the device's events. A flip's event
// carries the address of the object that waits for it, so that object must outlive every flip it
// was given to: the device owns one for its whole life, and a flip that completes after its wait
// gave up is taken by the next wait.
#pragma once

#include <chrono>
#include <string>

namespace runtime::kms {

class FlipWait {
 public:
  // What drmModePageFlip is given as the event's data; the flip is then pending.
  void* asked() {
    pending_ = true;
    return this;
  }
  bool pending() const { return pending_; }
  // Reads the device's events on `fd` until the pending flip has completed, at most `timeout`;
  // false, with `error` naming `label`, when it did not or the device failed.
  bool wait(int fd, std::chrono::milliseconds timeout, const std::string& label,
            std::string& error);
  // When the last flip completed, by the display controller's clock.
  unsigned sec() const { return sec_; }
  unsigned usec() const { return usec_; }

 private:
  static void done(int fd, unsigned frame, unsigned sec, unsigned usec, void* data);
  bool pending_ = false;
  unsigned sec_ = 0;
  unsigned usec_ = 0;
};

}  // namespace runtime::kms
