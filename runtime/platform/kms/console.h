// The text console under the KMS display: put in graphics mode with its keyboard off while the
// program shows, so neither its text nor typed keys get in, and given back on every way out.
// Programs showing on several displays share the one console: the last to end gives it back.
#pragma once

#include <signal.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime::kms {

// The keyboard mode a text console gets back when the one found is no state to return to (the
// keyboard off, as a program killed outright leaves it): Unicode where the locale's characters
// are UTF-8, else the 8-bit translation.
int sane_keyboard_mode(const char* codeset);

class Console {
 public:
  // Takes the terminal the program runs on when it is a virtual console, else the active one.
  // When none can be taken (no console, no right to it), warns and changes nothing. With
  // `keyboard_off` false (the program has no keyboard of its own to read) the console keyboard
  // stays on and keys are read from the console's terminal instead.
  Console(const std::function<void(const std::string&)>& warn, bool keyboard_off);
  // Gives the console its display mode, keyboard mode and terminal settings back, unless another
  // program still shows on it.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool taken() const { return fd_ >= 0; }
  // The terminal to read keys from, -1 when keys do not come through it.
  int key_fd() const { return reads_keys_ ? fd_ : -1; }
  // Appends the keys the terminal has pending (Esc, arrows, letters, digits).
  void read_keys(std::deque<Event>& out);

 private:
  int fd_ = -1;
  bool reads_keys_ = false;
  std::vector<std::pair<int, struct sigaction>> handlers_before_;  // the signals' handlers before
};

}  // namespace runtime::kms
