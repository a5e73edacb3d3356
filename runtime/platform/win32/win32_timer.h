// The waitable timer the Win32 backend sleeps on between frames: high resolution where Windows
// has it (10 1803 and later), else an ordinary one with the system timer raised to 1 ms.
#pragma once

#include "runtime/system/win32_api.h"

#include <chrono>

#include "runtime/platform/win32/win32_handles.h"

namespace runtime::win32 {

class FrameTimer {
 public:
  FrameTimer();
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Sets the timer to fire after `left` (at once when it is not positive).
  void arm(std::chrono::nanoseconds left);
  HANDLE handle() const { return timer_.get(); }

 private:
  OwnedHandle timer_;
  bool raised_resolution_ = false;
};

}  // namespace runtime::win32
