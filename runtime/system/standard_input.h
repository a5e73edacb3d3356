// Standard input read on a thread of its own, so that the program thread never blocks on it:
// what is read goes to a callback as it comes. One implementation per OS.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace runtime {

class StandardInputReader {
 public:
  // `on_bytes` gets each chunk read, `on_end` the end of input or a read error, once; both are
  // called on the reader's thread, never after the destructor has returned.
  StandardInputReader(std::function<void(std::string_view)> on_bytes, std::function<void()> on_end);
  ~StandardInputReader();
  StandardInputReader(const StandardInputReader&) = delete;
  StandardInputReader& operator=(const StandardInputReader&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Writing to a reader that has gone away is an error to report, not a signal that ends the
// program (SIGPIPE on POSIX; nothing to do on Windows).
void keep_running_on_broken_pipe();

}  // namespace runtime
