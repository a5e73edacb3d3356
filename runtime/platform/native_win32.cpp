// Windows: the Win32 backend and GDI text. The programs are windowed programs with no console of
// their own; messages go to the console they were started from, else to the debugger's output.
#include "runtime/platform/gdi_text.h"
#include "runtime/platform/native.h"
#include "runtime/platform/win32.h"

#include <windows.h>

#include <cstdio>

namespace runtime {
namespace {

bool has_stderr() {
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Started from a console (cmd, PowerShell) the program writes its messages there and Ctrl+C
// there ends it; started from Explorer there is no console and nothing is opened.
bool attach_parent_console() {
  if (has_stderr() || GetConsoleWindow() != nullptr) return true;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  FILE* stream = nullptr;
  if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) return false;
  return true;
}

// The executable's name without its folder and extension, for messages.
std::string program_name() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    name.erase(0, slash + 1);
  }
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  const int size = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

void debug_output(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  OutputDebugStringW(wide.c_str());
}

std::function<void(const std::string&)> to_console_or_debugger(
    std::function<void(const std::string&)> warn, const std::string& program) {
  if (attach_parent_console()) return warn;
  return [program](const std::string& message) {
    debug_output(program + ": warning: " + message + "\n");
  };
}

}  // namespace

std::unique_ptr<Platform> open_native_platform(const NativeOptions& options) {
  const bool console = attach_parent_console();
  try {
    return open_win32_platform(
        {options.display, options.program, to_console_or_debugger(options.warn, options.program)});
  } catch (const PlatformError& e) {
    // With no console the user would see nothing at all.
    if (!console) {
      const std::string text = options.program + ": " + e.what();
      const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(n), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
      MessageBoxW(nullptr, wide.c_str(), nullptr, MB_OK | MB_ICONERROR);
    }
    throw;
  }
}

std::unique_ptr<TextService> make_native_text(std::function<void(const std::string&)> warn) {
  return std::make_unique<GdiText>(to_console_or_debugger(std::move(warn), program_name()));
}

}  // namespace runtime
