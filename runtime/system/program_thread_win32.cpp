// The program thread on Win32 threads, with its stack reserved rather than committed.
#include "runtime/system/win32_api.h"

#include "runtime/system/program_thread.h"

namespace runtime::detail {

namespace {

DWORD WINAPI thread_main(LPVOID arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

}  // namespace

bool run_thread(const std::function<void()>& job, std::size_t stack_bytes) {
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, thread_main, const_cast<std::function<void()>*>(&job),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

}  // namespace runtime::detail
