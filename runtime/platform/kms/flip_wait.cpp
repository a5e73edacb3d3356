// Waiting for a page flip's completion event on a DRM device's descriptor.
#include "runtime/platform/kms/flip_wait.h"

#include <poll.h>
#include <time.h>
#include <xf86drm.h>

#include <cerrno>
#include <cstdint>

namespace runtime::kms {
namespace {

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

void FlipWait::done(int, unsigned, unsigned sec, unsigned usec, void* data) {
  auto* wait = static_cast<FlipWait*>(data);
  wait->pending_ = false;
  wait->sec_ = sec;
  wait->usec_ = usec;
}

bool FlipWait::wait(int fd, std::chrono::milliseconds timeout, const std::string& label,
                    std::string& error) {
  drmEventContext events{};
  events.version = 2;
  events.page_flip_handler = done;
  const std::int64_t deadline = monotonic_ms() + timeout.count();
  while (pending_) {
    const std::int64_t left = deadline - monotonic_ms();
    pollfd p{fd, POLLIN, 0};
    const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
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
