// What every system's program thread shares: an exception that leaves the body is carried back
// to the thread that waits.
#include "runtime/system/program_thread.h"

#include <exception>

namespace runtime {

void run_on_program_thread(const std::function<void()>& body, std::size_t stack_bytes) {
  std::exception_ptr error;
  const std::function<void()> job = [&] {
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
  };
  // A small machine may refuse so large a reservation (Linux's overcommit check refuses one
  // larger than its memory): smaller ones are tried, and as a last resort the calling thread's
  // own stack. The runtime bounds the nesting by the stack the body finds itself on.
  constexpr std::size_t kSmallest = std::size_t{16} << 20;
  for (std::size_t bytes = stack_bytes;; bytes /= 4) {
    if (detail::run_thread(job, bytes)) break;
    if (bytes / 4 < kSmallest) {
      job();
      break;
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace runtime
