// Child processes for end-to-end tests: start with extra environment, wait with a deadline, kill.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wine_e2e {

using Environment = std::map<std::string, std::string>;

class Process {
 public:
  // Starts `argv` (looked up on PATH) with the current environment plus `extra`; stdout and
  // stderr go to `log_path` when it is given. Descriptors without close-on-exec are inherited.
  // Throws std::runtime_error when it cannot start.
  Process(const std::vector<std::string>& argv, const Environment& extra,
          const std::string& log_path = {});
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the child has ended within `timeout` (-signal when killed by one).
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  bool running();
  void kill_now();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end; nullopt if it takes longer than `timeout` (it is killed then).
std::optional<int> run(const std::vector<std::string>& argv, const Environment& extra,
                       std::chrono::milliseconds timeout, const std::string& log_path = {});

bool on_path(const std::string& program);

}  // namespace wine_e2e
