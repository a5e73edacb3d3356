// The calling thread's stack on POSIX threads, from the attributes glibc (and musl) report for
// it: for the main thread, its mapping as the stack's resource limit lets it grow.
#include <pthread.h>

#include <cstdint>

#include "runtime/system/stack.h"

namespace runtime {

std::optional<std::size_t> stack_left() {
#if defined(__EMSCRIPTEN__)
  return std::nullopt;
#else
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::nullopt;
  void* low = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  if (!known || low == nullptr) return std::nullopt;
  // Stacks grow down, from low + size towards low, whose first pages may be the guard.
  const char here = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&here);
  const auto end = reinterpret_cast<std::uintptr_t>(low) + guard;
  if (at <= end) return std::size_t{0};
  return static_cast<std::size_t>(at - end);
#endif
}

}  // namespace runtime
