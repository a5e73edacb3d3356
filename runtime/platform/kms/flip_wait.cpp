// Waiting for a page flip's completion event on a DRM device's descriptor.
#include "runtime/platform/kms/flip_wait.h"

#include <poll.h>
#include <xf86drm.h>

#include <cerrno>

#include "runtime/system/clock.h"

namespace runtime::kms {

// wait() polls the descriptor and has drmHandleEvent read what is queued; that calls done() on the
// same thread, which stores the flip's time and clears pending_, ending wait()'s loop.
void FlipWait::done(int, unsigned, unsigned sec, unsigned usec, void* data) {
  auto* wait = static_cast<FlipWait*>(data);
  wait->pending_ = false;
  wait->sec_ = sec;
  wait->usec_ = usec;
}

bool FlipWait::wait(int fd, std::chrono::milliseconds timeout, const std::string& label,
                    std::string& error) {
  drmEventContext events{};
  // libdrm calls page_flip_handler only from version 2 on; below that pending_ would never clear.
  events.version = 2;
  events.page_flip_handler = done;
  const SteadyClock clock;
  const std::chrono::nanoseconds deadline = timeout;
  while (pending_) {
    // Worked out anew on each pass, so an interrupted poll does not restart the full timeout.
    const int left = wait_timeout_ms(deadline, clock.now());
    pollfd p{fd, POLLIN, 0};
    const int ready = left > 0 ? ::poll(&p, 1, left) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // pending_ stays set here, so Device::show waits for this flip before asking for another.
    if (ready <= 0) {
      error = label + " did not complete a page flip within a second";
      return false;
    }
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || drmHandleEvent(fd, &events) != 0) {
      error = "lost " + label + " while showing a frame";
      return false;
    }
  }
  return true;
}

}  // namespace runtime::kms
