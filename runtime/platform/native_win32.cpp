// Windows: the Win32 backend and GDI text. The programs are windowed programs with no console of
// their own; messages go to the console they were started from, else to the debugger's output.
#include "runtime/platform/gdi_text.h"
#include "runtime/platform/native.h"
#include "runtime/platform/win32.h"
#include "runtime/platform/win32_api.h"

#include <cstdio>

namespace runtime {
namespace {

bool has_handle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// True when stderr goes somewhere a user sees: a redirection, or the console connected below.
bool messages_reach_user() { return has_handle(STD_ERROR_HANDLE) || GetConsoleWindow() != nullptr; }

// The executable's name without its folder and extension, for messages.
std::string program_name() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    name.erase(0, slash + 1);
  }
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  return win32::narrow(name);
}

void debug_output(const std::string& text) { OutputDebugStringW(win32::widen(text).c_str()); }

void show_error(const std::string& text) {
  MessageBoxW(nullptr, win32::widen(text).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

std::function<void(const std::string&)> to_console_or_debugger(
    std::function<void(const std::string&)> warn, const std::string& program) {
  if (messages_reach_user()) return warn;
  return [program](const std::string& message) {
    debug_output(program + ": warning: " + message + "\n");
  };
}

}  // namespace

// Started from a console (cmd, PowerShell) the program writes there and Ctrl+C there ends it;
// started from Explorer there is no console and none is opened. A stream already redirected to
// a file or a pipe stays where it is.
void connect_native_console() {
  const bool out = has_handle(STD_OUTPUT_HANDLE);
  const bool err = has_handle(STD_ERROR_HANDLE);
  if (out && err) return;
  if (GetConsoleWindow() == nullptr && !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* stream = nullptr;
  if (!out) freopen_s(&stream, "CONOUT$", "w", stdout);
  if (!err) freopen_s(&stream, "CONOUT$", "w", stderr);
}

std::unique_ptr<Platform> open_native_platform(const NativeOptions& options) {
  const bool console = messages_reach_user();
  try {
    return open_win32_platform(
        {options.display, options.program, to_console_or_debugger(options.warn, options.program)});
  } catch (const PlatformError& e) {
    // With no console the user would see nothing at all.
    if (!console) show_error(options.program + ": " + e.what());
    throw;
  }
}

std::vector<DisplayInfo> list_native_displays(const NativeOptions&) {
  return list_win32_displays();
}

std::unique_ptr<TextService> make_native_text(std::function<void(const std::string&)> warn) {
  return std::make_unique<GdiText>(to_console_or_debugger(std::move(warn), program_name()));
}

// The user's own setting (Region, Additional settings), which may differ from the locale's.
std::string native_decimal_separator() {
  wchar_t buffer[8] = {};  // the system allows at most three characters
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
  if (n <= 1) return ".";
  return win32::narrow(std::wstring(buffer, static_cast<std::size_t>(n - 1)));
}

}  // namespace runtime
