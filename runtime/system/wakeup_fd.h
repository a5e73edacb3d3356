// A descriptor that a loop waiting on descriptors can poll and that another thread makes
// readable: how a control channel's reader wakes a Linux backend that waits in poll().
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace runtime {

class WakeupFd {
 public:
  WakeupFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeupFd() {
    if (fd_ >= 0) close(fd_);
  }
  WakeupFd(const WakeupFd&) = delete;
  WakeupFd& operator=(const WakeupFd&) = delete;

  int fd() const { return fd_; }
  // Safe from any thread; wake-ups before the next take() count as one.
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
  }
  // Clears the descriptor; true when it had been woken.
  bool take() const {
    std::uint64_t count = 0;
    return fd_ >= 0 && read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
  }

 private:
  int fd_;
};

}  // namespace runtime
