// Messages on Windows. The programs are windowed programs with no console of
// their own; messages go to the console they were started from, else to the debugger's output.
#include "runtime/system/win32_api.h"

#include <cstdio>

#include "runtime/system/console.h"

namespace runtime {
namespace {

bool has_handle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// True when stderr goes somewhere a user sees: a redirection, or the console connected below.
bool messages_reach_user() { return has_handle(STD_ERROR_HANDLE) || GetConsoleWindow() != nullptr; }

}  // namespace

// Started from a console (cmd, PowerShell) the program writes there and Ctrl+C there ends it;
// started from Explorer there is no console and none is opened. A stream already redirected to
// a file or a pipe stays where it is. A stream the caller left without a handle cannot become
// the window's or a file's, as a closed descriptor can on POSIX systems: the window and the
// files are opened as handles, never as C descriptors, and a new handle never becomes a
// standard one (GetStdHandle keeps what the process started with until SetStdHandle).
void connect_console() {
  const bool out = has_handle(STD_OUTPUT_HANDLE);
  const bool err = has_handle(STD_ERROR_HANDLE);
  if (out && err) return;
  if (GetConsoleWindow() == nullptr && !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* stream = nullptr;
  if (!out) freopen_s(&stream, "CONOUT$", "w", stdout);
  if (!err) freopen_s(&stream, "CONOUT$", "w", stderr);
}

std::function<void(const std::string&)> reachable_warnings(
    std::function<void(const std::string&)> warn, const std::string& program) {
  if (messages_reach_user()) return warn;
  return [program](const std::string& message) {
    OutputDebugStringW(win32::widen(program + ": warning: " + message + "\n").c_str());
  };
}

// With no console the user would see nothing at all.
void show_start_error(const std::string& text) {
  if (messages_reach_user()) return;
  MessageBoxW(nullptr, win32::widen(text).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

std::string executable_name() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    name.erase(0, slash + 1);
  }
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  return win32::narrow(name);
}

}  // namespace runtime
