// The signals that end the program as a close request does: SIGINT, SIGTERM and SIGHUP. The
// program thread gets them alone (the thread that waits for it blocks them); a loop that waits
// on descriptors reads them from a signalfd, so the display and the console are given back on
// the way out.
#pragma once

#include <signal.h>

#include <array>

#include "runtime/system/unique_fd.h"

namespace runtime {

inline constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// All of them, ignored or not.
inline sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

// For a loop on the thread that makes it: blocks the ending signals on that thread and reads
// them from a descriptor. One ignored from the start (nohup's hang-up, a background job's
// interrupt) is left out and stays ignored: blocked, the kernel would keep it pending.
// Every other thread of the program has them blocked already: the program thread's waiter, the
// standard input reader, and the threads this thread starts afterwards, which inherit its mask.
class EndingSignals {
 public:
  EndingSignals();
  // Puts the thread's mask back, unless keep_blocked() was called.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Readable once a signal came; -1 when the system gave no descriptor.
  int fd() const { return fd_.get(); }
  // Reads what came; true when a signal came since the last call.
  bool take();
  // Once the backend has started: the signals stay blocked on this thread past this object's
  // end, so one that comes after the display was given back waits for the program thread's end
  // instead of ending the process half-way. A backend that fails to start leaves the thread as
  // it found it, for the next one to try.
  void keep_blocked() { keep_blocked_ = true; }

 private:
  sigset_t set_{};
  sigset_t before_{};
  UniqueFd fd_;
  bool keep_blocked_ = false;
};

}  // namespace runtime
