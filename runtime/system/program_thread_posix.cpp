// The program thread on POSIX threads, which the standard library cannot give a stack size;
// the signals that end the program reach that thread alone.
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

void* thread_main(void* arg) {
  const sigset_t set = ending_signal_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

bool run_thread(const std::function<void()>& job, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // The ending signals must reach the thread that runs the event loop: a waiting loop wakes on
  // them and ends the program as a close request does. This thread blocks them while it waits;
  // the program thread starts with them unblocked, for a backend's own handlers (SDL's), and a
  // backend that reads them from a descriptor blocks them there again.
  const sigset_t set = ending_signal_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  const HangUpAsTermination hang_up;
  pthread_t thread;
  const bool made =
      pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
      pthread_create(&thread, &attr, thread_main, const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return made;
}
}  // namespace runtime::detail
