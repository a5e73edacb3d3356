// Runs a program to its end with its own environment changes, capturing stdout, stderr and the
// exit status, for tests of the real binaries.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `unset` names environment variables the child runs without; `set` adds NAME=VALUE entries.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& unset = {},
                                 const std::vector<std::string>& set = {}) {
  char out_name[] = "/tmp/ostiv-test-out-XXXXXX";
  char err_name[] = "/tmp/ostiv-test-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  ProcessResult r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    for (const auto& name : unset) unsetenv(name.c_str());
    for (const auto& entry : set) {
      const auto eq = entry.find('=');
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(out_fd);
  close(err_fd);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = slurp(out_name);
  r.err = slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return r;
}

}  // namespace testing_support
