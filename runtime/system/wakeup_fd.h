// A descriptor that a loop waiting on descriptors can poll and that another thread makes
// readable: how a control channel's reader wakes a Linux backend that waits in poll().
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/system/unique_fd.h"

namespace runtime {

class WakeupFd {
 public:
  WakeupFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  int fd() const { return fd_.get(); }
  // Safe from any thread; wake-ups before the next take() count as one.
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_.get(), &one, sizeof one);
  }
  // Clears the descriptor; true when it had been woken.
  bool take() const {
    std::uint64_t count = 0;
    return fd_.valid() &&
           read(fd_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
  }

 private:
  UniqueFd fd_;
};

}  // namespace runtime
