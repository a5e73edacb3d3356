// The program thread on POSIX threads or Win32 threads: the standard library cannot set a
// thread's stack size.
#include "runtime/platform/program_thread.h"

#include <exception>

#ifdef _WIN32
#include "runtime/platform/win32_api.h"
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace runtime {
namespace {

struct Job {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void run_job(Job& job) {
  try {
    (*job.body)();
  } catch (...) {
    job.error = std::current_exception();
  }
}

#ifdef _WIN32
DWORD WINAPI thread_main(LPVOID arg) {
  run_job(*static_cast<Job*>(arg));
  return 0;
}

bool run_thread(Job& job, std::size_t stack_bytes) {
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &job,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}
#else
// Interrupt, termination and hang-up signals must reach the thread that runs the event loop: a
// waiting loop wakes on them and ends the program as a close request does. The calling thread
// blocks them while it waits; the program thread starts with them unblocked.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// The terminal going away ends the program as SIGTERM does: the hang-up is passed on as SIGTERM
// to the same thread, whose handler (the window system's) turns it into a close request.
void hang_up_as_termination(int) { raise(SIGTERM); }

// For the program thread's life; a hang-up ignored from the start (nohup) stays ignored.
class HangUpAsTermination {
 public:
  HangUpAsTermination() {
    sigaction(SIGHUP, nullptr, &before_);
    if (before_.sa_handler == SIG_IGN) return;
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
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  run_job(*static_cast<Job*>(arg));
  return nullptr;
}

bool run_thread(Job& job, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const sigset_t set = ending_signals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  const HangUpAsTermination hang_up;
  pthread_t thread;
  const bool made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                    pthread_create(&thread, &attr, thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return made;
}
#endif

}  // namespace

void run_on_program_thread(const std::function<void()>& body, std::size_t stack_bytes) {
  Job job{&body, nullptr};
  // Without the big stack the program still runs; only extreme nesting could then overflow.
  if (!run_thread(job, stack_bytes)) run_job(job);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace runtime
