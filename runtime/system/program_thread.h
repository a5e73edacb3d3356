// Runs a program's whole event loop on one thread with a stack large enough for the deepest
// nesting the runtime allows, so key handlers nested through DoEvents never overflow it.
#pragma once

#include <cstddef>
#include <functional>

namespace runtime {

// Address space reserved for the program thread's stack; pages are committed only as nesting
// reaches them.
inline constexpr std::size_t kProgramStackBytes = std::size_t{1} << 30;

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it. An exception that
// leaves `body` is rethrown on the calling thread. If the system refuses so large a stack, a
// quarter of it is tried, and so on down to 16 MiB; if no thread can be made at all, `body` runs
// on the calling thread.
void run_on_program_thread(const std::function<void()>& body,
                           std::size_t stack_bytes = kProgramStackBytes);

namespace detail {
// Runs `job` on a new thread with that stack and waits for it; false when no thread could be
// made. One implementation per system.
bool run_thread(const std::function<void()>& job, std::size_t stack_bytes);
}  // namespace detail

}  // namespace runtime
