// A test rig's side of --control: a line to the program's standard input, then its one answer
// line from standard output, waited for with a deadline.
#pragma once

#include <chrono>
#include <string>

#include "process.h"
#include "wait.h"

namespace e2e {

class ControlClient {
 public:
  // `read_from`: how much of the output was read already, as answers before this client's.
  explicit ControlClient(Process& process, std::size_t read_from = 0)
      : process_(process), read_(read_from) {}

  // Sends `line` and returns the next answer without its line end, or "" when none came in
  // time.
  std::string send(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    if (!process_.write_stdin(line + "\n")) return "";
    return next(timeout);
  }
  // The next answer not yet read, or "" when none came in time.
  std::string next(std::chrono::milliseconds timeout = 20s) {
    std::string answer;
    wait_until(
        [&] {
          const std::string out = process_.out();
          const std::size_t end = out.find('\n', read_);
          if (end == std::string::npos) return false;
          answer = out.substr(read_, end - read_);
          read_ = end + 1;
          return true;
        },
        timeout, std::chrono::milliseconds(1));
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();  // a Windows program's
    return answer;
  }

 private:
  Process& process_;
  std::size_t read_ = 0;
};

}  // namespace e2e
