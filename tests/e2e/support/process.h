// A child process for end-to-end tests: its own process group, stdout and stderr captured in
// memory files, waited for with a deadline and killed with its group when it goes out of scope.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Initialised members, so that a designated initializer may name only what it changes.
struct ProcessOptions {
  std::vector<std::string> argv = {};               // argv[0] is looked up on PATH if it has no '/'
  std::map<std::string, std::string> set_env = {};  // added to or replacing the inherited ones
  std::vector<std::string> unset_env = {};          // removed from the inherited environment
  std::vector<int> keep_fds = {};         // extra descriptors the child inherits as they are
  bool stdin_pipe = false;                // standard input from write_stdin() instead of /dev/null
  std::vector<int> closed_fds = {};       // standard streams the child starts with closed
  std::vector<int> ignored_signals = {};  // signals the child starts with set to SIG_IGN
};

struct ExitStatus {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

std::string describe(const ExitStatus& status);
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

class Process {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit Process(ProcessOptions options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the process has ended, or nothing if it is still running at the deadline.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);
  // Sends a signal to the process itself (not its group).
  void signal(int sig) const;
  // Ends the whole process group: SIGTERM, then SIGKILL if it lingers.
  void kill_group();

  // Writes to the child's standard input (with stdin_pipe); false once it cannot take more.
  bool write_stdin(const std::string& bytes);
  // Ends the child's standard input.
  void close_stdin();

  // What the process wrote so far.
  std::string out() const;
  std::string err() const;
  const std::string& command() const { return command_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int in_fd_ = -1;  // the write end of the child's standard input
  std::optional<ExitStatus> status_;
  std::string command_;
};

// Runs a program to its end (or kills it at the deadline) and returns its status and output.
struct RunResult {
  std::optional<ExitStatus> status;  // nothing: killed at the deadline
  std::string out;
  std::string err;
};
RunResult run(ProcessOptions options, std::chrono::milliseconds timeout);

}  // namespace e2e
