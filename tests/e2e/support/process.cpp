// Child processes spawned with posix_spawn into their own process group.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string read_all(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  off_t at = 0;
  while (true) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

std::vector<std::string> environment(const ProcessOptions& o) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : o.unset_env) env.erase(name);
  for (const auto& [name, value] : o.set_env) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ExitStatus decode(int raw) {
  if (WIFEXITED(raw)) return {true, WEXITSTATUS(raw)};
  return {false, WTERMSIG(raw)};
}

}  // namespace

std::string describe(const ExitStatus& s) {
  if (s.exited) return "exit status " + std::to_string(s.code);
  const char* name = strsignal(s.code);
  return "killed by signal " + std::to_string(s.code) + " (" + (name ? name : "?") + ")";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& s) { return out << describe(s); }

Process::Process(ProcessOptions o) {
  if (o.argv.empty()) throw std::runtime_error("no program to start");
  for (const auto& a : o.argv) command_ += (command_.empty() ? "" : " ") + a;
  out_fd_ = memfd_create("stdout", MFD_CLOEXEC);
  err_fd_ = memfd_create("stderr", MFD_CLOEXEC);
  if (out_fd_ < 0 || err_fd_ < 0) throw std::runtime_error("memfd_create failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd_, 2);
  // dup2 onto itself clears close-on-exec, which is how a descriptor is handed on.
  for (int fd : o.keep_fds) posix_spawn_file_actions_adddup2(&actions, fd, fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> args = o.argv;
  std::vector<std::string> env = environment(o);
  auto argp = pointers(args);
  auto envp = pointers(env);
  const int rc =
      posix_spawnp(&pid_, args[0].c_str(), &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    close(out_fd_);
    close(err_fd_);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  }
}

Process::~Process() {
  kill_group();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool Process::running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int raw = 0;
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = decode(raw);
      return status_;
    }
    if (r < 0 && errno != EINTR) {
      status_ = ExitStatus{false, 0};
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::signal(int sig) const {
  if (!status_) ::kill(pid_, sig);
}

void Process::kill_group() {
  if (pid_ <= 0) return;
  if (status_) return;
  ::kill(-pid_, SIGTERM);
  if (!wait(std::chrono::seconds(3))) {
    ::kill(-pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  // Helpers the program left behind in its group go too.
  ::kill(-pid_, SIGKILL);
}

std::string Process::out() const { return read_all(out_fd_); }
std::string Process::err() const { return read_all(err_fd_); }

RunResult run(ProcessOptions options, std::chrono::milliseconds timeout) {
  Process p(std::move(options));
  RunResult r;
  r.status = p.wait(timeout);
  if (!r.status) p.kill_group();
  r.out = p.out();
  r.err = p.err();
  return r;
}

}  // namespace e2e
