// Whether a signal is ignored, as nohup and a shell's background jobs leave SIGHUP and SIGINT:
// a signal the program was started to ignore is never taken as a request to end or cancel.
#pragma once

#include <signal.h>

namespace runtime {

inline bool signal_ignored(int sig) {
  struct sigaction action {};
  return sigaction(sig, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
         action.sa_handler == SIG_IGN;
}

}  // namespace runtime
