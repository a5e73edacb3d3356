// The Win32 backend's frame timer.
#include "runtime/platform/win32/win32_timer.h"
#include "runtime/system/win32_api.h"

#include <timeapi.h>

#include <algorithm>

// Windows 10 1803 and later; older SDK headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace runtime::win32 {

FrameTimer::FrameTimer()
    : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS)) {
  if (timer_ == nullptr) {
    // Before Windows 10 1803: an ordinary timer, made fine by raising the timer resolution.
    timer_.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    timeBeginPeriod(1);
    raised_resolution_ = true;
  }
}

FrameTimer::~FrameTimer() {
  if (raised_resolution_) timeEndPeriod(1);
}

void FrameTimer::arm(std::chrono::nanoseconds left) {
  left = std::max(std::chrono::nanoseconds(0), left);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(left.count() / 100);  // relative, in 100 ns
  if (due.QuadPart == 0) due.QuadPart = -1;
  SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE);
}

}  // namespace runtime::win32
