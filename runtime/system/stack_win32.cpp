// The calling thread's stack on Win32: its reservation as the system reports it.
#include "runtime/system/win32_api.h"

#include <cstdint>

#include "runtime/system/stack.h"

namespace runtime {

std::optional<std::size_t> stack_left() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  // The last pages of the reservation are the guard that raises a stack overflow.
  constexpr std::uintptr_t kGuard = 64 * 1024;
  const char here = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&here);
  if (low == 0) return std::nullopt;
  if (at <= low + kGuard) return std::size_t{0};
  return static_cast<std::size_t>(at - low - kGuard);
}

}  // namespace runtime
