// The program thread on POSIX threads, which the standard library cannot give a stack size;
// signals sent to the program reach that thread alone.
#include <pthread.h>
#include <signal.h>

#include "runtime/system/ending_signals.h"
#include "runtime/system/ignored_signal.h"
#include "runtime/system/program_thread.h"

namespace runtime::detail {
namespace {

// The terminal going away ends the program as SIGTERM does: the hang-up is passed on as SIGTERM
// to the same thread, whose handler (the window system's) turns it into a close request. A loop
// that reads the ending signals from a descriptor has it blocked and reads the hang-up itself.
void hang_up_as_termination(int) { raise(SIGTERM); }

// For the program thread's life; a hang-up ignored from the start (nohup) stays ignored.
class HangUpAsTermination {
 public:
  HangUpAsTermination() {
    if (signal_ignored(SIGHUP)) return;
    sigaction(SIGHUP, nullptr, &before_);
    struct sigaction action {};
    action.sa_handler = hang_up_as_termination;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGHUP, &action, nullptr) == 0;
  }
  ~HangUpAsTermination() {
    if (installed_) sigaction(SIGHUP, &before_, nullptr);
  }
  HangUpAsTermination(const HangUpAsTermination&) = delete;
  HangUpAsTermination& operator=(const HangUpAsTermination&) = delete;

 private:
  struct sigaction before_ {};
  bool installed_ = false;
};

// Every signal sent to the process, other than a fault the waiting thread itself would cause:
// that thread does nothing but wait, so a handler never runs there beside the program thread.
sigset_t waiter_blocked_set() {
  sigset_t set;
  sigfillset(&set);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, sig);
  return set;
}

struct Start {
  const std::function<void()>* job;
  sigset_t mask;  // the calling thread's, less the ending signals
};

void* thread_main(void* arg) {
  const auto& start = *static_cast<const Start*>(arg);
  pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  (*start.job)();
  return nullptr;
}

}  // namespace

bool run_thread(const std::function<void()>& job, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // Signals sent to the process must reach the thread that runs the event loop. A waiting loop
  // wakes on the ending ones and ends the program as a close request does. A handler that gives
  // the display back and then lets the signal end the process (the bare console's) must
  // interrupt the program thread, or that thread draws on, finds the display gone and says so,
  // cut off mid-line by the signal. This thread blocks them while it waits; the program thread
  // starts with the ending signals unblocked, for a backend's own handlers (SDL's), and a
  // backend that reads them from a descriptor blocks them there again.
  const sigset_t waiter = waiter_blocked_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &waiter, &before);
  Start start{&job, before};
  for (const int sig : kEndingSignals) sigdelset(&start.mask, sig);
  const HangUpAsTermination hang_up;
  pthread_t thread;
  const bool made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                    pthread_create(&thread, &attr, thread_main, &start) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return made;
}
}  // namespace runtime::detail
