// Keeping Windows from turning the display off or sleeping while a program runs: the display and
// the system required for this thread, cleared again when the owner goes.
#pragma once

namespace runtime::win32 {

class DisplayRequired {
 public:
  DisplayRequired();
  ~DisplayRequired();
  DisplayRequired(const DisplayRequired&) = delete;
  DisplayRequired& operator=(const DisplayRequired&) = delete;

  // True when Windows took the request (SetThreadExecutionState returned the state before it).
  bool accepted() const { return accepted_; }

 private:
  bool accepted_ = false;
};

}  // namespace runtime::win32
