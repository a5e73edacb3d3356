// Interrupt and termination signals as a close request: while one of these lives, SIGINT and
// SIGTERM (and SIGHUP, which the program thread passes on as SIGTERM) set a flag and wake the
// event loop through a pipe, which it polls beside the compositor's socket.
#pragma once

#include <signal.h>

#include <array>

namespace runtime::wayland {

class EndingSignals {
 public:
  EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
  ~EndingSignals();

  // Readable once a signal came.
  int fd() const { return read_fd_; }
  // True once a signal came.
  bool received() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::array<struct sigaction, 2> before_{};
  std::array<bool, 2> installed_{};
};

}  // namespace runtime::wayland
