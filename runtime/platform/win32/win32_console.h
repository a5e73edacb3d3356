// Console Ctrl+C, Ctrl+Break and closing the console end the program as closing its window does,
// for as long as an object of this class lives.
#pragma once

namespace runtime::win32 {

// The class name of the backend's window, by which the handler finds it.
inline constexpr wchar_t kWindowClass[] = L"OstivFormWindow";

class ConsoleCloses {
 public:
  ConsoleCloses();
  ~ConsoleCloses();
  ConsoleCloses(const ConsoleCloses&) = delete;
  ConsoleCloses& operator=(const ConsoleCloses&) = delete;
};

}  // namespace runtime::win32
