// Work that comes from outside the window, such as a test rig's commands, served by the event
// loop between frames at every nesting depth, the way queued keys are.
#pragma once

#include <optional>

#include "runtime/platform/platform.h"

namespace runtime {

class ControlHooks {
 public:
  virtual ~ControlHooks() = default;
  // Called each time the loop has taken the window's events, in DoEvents too: handles what can
  // be handled now. May press keys through Runtime::press_key, which may nest.
  virtual void serve() = 0;
  // Called once the frame showing everything handled so far is on its way: after a present, or
  // after a frame found nothing new to show. Runtime::frame() is that frame.
  virtual void frame_done() = 0;
  // The earliest time serve() has work without new input (a pause, an answer that is due); the
  // loop does not sleep past it. None when it waits only for input.
  virtual std::optional<Time> next_time() const = 0;
};

// The last frame presented: when it reached the display, as well as the runtime can tell.
struct PresentedFrame {
  long number = 0;  // frames presented so far; 0 before the first
  Time shown{0};    // when it was shown, on the platform's clock
  // True when the present waited for the display's refresh, so `shown` is that refresh; false
  // when `shown` is the frame clock's estimate of the next refresh.
  bool by_display = false;
  // True when `shown` is the display's own report on the frame (Wayland's presentation
  // feedback): when it reached the screen, on the display's clock.
  bool reported = false;
};

}  // namespace runtime
