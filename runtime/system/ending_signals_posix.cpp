// The ending signals through a signalfd, Linux's: the browser build has none.
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "runtime/system/ending_signals.h"
#include "runtime/system/ignored_signal.h"

namespace runtime {

EndingSignals::EndingSignals() {
  sigemptyset(&set_);
  for (const int sig : kEndingSignals) {
    if (!signal_ignored(sig)) sigaddset(&set_, sig);
  }
  // Blocking comes first, since a signalfd reads only pending signals; one left unblocked would be
  // delivered the usual way and could end the process.
  pthread_sigmask(SIG_BLOCK, &set_, &before_);
  fd_.reset(signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC));
}

EndingSignals::~EndingSignals() {
  if (!keep_blocked_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool EndingSignals::take() {
  if (!fd_.valid()) return false;
  signalfd_siginfo info{};
  // Drains all that wait, so SIGINT and SIGTERM together give one true; the non-blocking read
  // fails once none is left.
  bool any = false;
  while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  return any;
}

}  // namespace runtime
