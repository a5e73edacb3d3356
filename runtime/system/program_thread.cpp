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
  // Without the big stack the program still runs; only extreme nesting could then overflow.
  if (!detail::run_thread(job, stack_bytes)) job();
  if (error) std::rethrow_exception(error);
}

}  // namespace runtime
