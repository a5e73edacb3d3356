// The text console under the KMS display: put in graphics mode with its keyboard off while the
// program shows, so neither its text nor typed keys get in, and given back exactly as it was.
#pragma once

#include <signal.h>

#include <array>
#include <functional>
#include <string>

namespace runtime::kms {

class Console {
 public:
  // Takes the terminal the program runs on when it is a virtual console, else the active one.
  // When none can be taken (no console, no right to it), warns and changes nothing.
  explicit Console(const std::function<void(const std::string&)>& warn);
  // Gives the console its display mode and keyboard mode back.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

 private:
  int fd_ = -1;
  int display_mode_ = 0;                            // KD_TEXT or KD_GRAPHICS as it was
  int keyboard_mode_ = 0;                           // K_XLATE, K_UNICODE, … as it was
  std::array<struct sigaction, 6> crash_before_{};  // the crash signals' handlers before
};

}  // namespace runtime::kms
