// The console control handler of the Win32 backend. It runs on a thread of its own and has no
// context pointer, so it finds the window by its class among this process's windows and posts
// the close there.
#include "runtime/system/win32_api.h"

#include <cwchar>

#include "runtime/platform/win32/win32_console.h"

namespace runtime::win32 {
namespace {

BOOL CALLBACK post_close_to_own_window(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[64] = {};
  if (pid == GetCurrentProcessId() && GetClassNameW(hwnd, name, 64) > 0 &&
      std::wcscmp(name, kWindowClass) == 0) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI on_console_control(DWORD type) {
  EnumWindows(post_close_to_own_window, 0);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // The process is ended when this returns; give the window thread a moment to leave first.
    Sleep(2000);
  }
  return TRUE;
}

}  // namespace

ConsoleCloses::ConsoleCloses() { SetConsoleCtrlHandler(on_console_control, TRUE); }
ConsoleCloses::~ConsoleCloses() { SetConsoleCtrlHandler(on_console_control, FALSE); }

}  // namespace runtime::win32
