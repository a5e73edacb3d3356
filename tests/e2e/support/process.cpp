// Child processes forked into their own process group, ended with the test if it dies.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <thread>

// Starts a child in its own process group, collects its output in memory files and ends it with
// its owner. The constructor prepares everything before fork and returns only once exec has
// succeeded or failed, which it learns through a close-on-exec pipe. From then on wait() is the
// one place that reaps the child, and the status it stores decides whether signal() and
// kill_group() may still use the pid. Output can be read at any time, during the run or after it,
// until the object is destroyed.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The child writes through the same open file, so its file offset is shared. pread with an offset
// of its own leaves the child's write position alone, and each call returns the output from the
// start.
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
  // Set after the removals, so a name in both lists ends up set.
  for (const auto& [name, value] : o.set_env) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `strings`, which must stay unchanged until exec; the closing null is the
// end mark execvpe needs.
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
  // Unlike a pipe, a memory file does not fill up and block a child whose output nobody reads yet.
  out_fd_ = memfd_create("stdout", MFD_CLOEXEC);
  err_fd_ = memfd_create("stderr", MFD_CLOEXEC);
  int report[2];  // the child writes errno here if exec fails; close-on-exec closes it otherwise
  if (out_fd_ < 0 || err_fd_ < 0 || pipe2(report, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make descriptors for a child process");
  }
  int input[2] = {-1, -1};
  if (o.stdin_pipe && pipe2(input, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe for a child's standard input");
  }

  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<std::string> args = o.argv;
  std::vector<std::string> env = environment(o);
  auto argp = pointers(args);
  auto envp = pointers(env);
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    // A test killed outright must not leave servers and programs running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // pid shows it.
    if (getppid() != parent) _exit(127);
    // Blocked and ignored signals survive exec, so without this reset the child could inherit a
    // deaf ear to SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) ::signal(sig, SIG_DFL);
    const int null = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the new descriptor, so 0, 1 and 2 survive exec while the
    // originals close. The child thus keeps no write end of its own input, and close_stdin() gives
    // it an end of file.
    dup2(input[0] >= 0 ? input[0] : null, 0);
    dup2(out_fd_, 1);
    dup2(err_fd_, 2);
    for (int fd : o.keep_fds) fcntl(fd, F_SETFD, 0);
    for (int fd : o.closed_fds) close(fd);
    for (int sig : o.ignored_signals) ::signal(sig, SIG_IGN);
    // glibc looks the program up on this process's PATH, not on one given in set_env.
    execvpe(argp[0], argp.data(), envp.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the pipe after
  // a successful exec.
  close(report[1]);
  if (input[0] >= 0) close(input[0]);
  in_fd_ = input[1];
  if (pid_ < 0) {
    close(report[0]);
    throw std::runtime_error("fork failed");
  }
  // Group set from both sides, so a kill of the group right after this cannot miss the child.
  setpgid(pid_, pid_);
  int error = 0;
  // Blocks until the child execs or fails: 0 bytes mean the pipe closed at exec, a whole int is
  // the errno.
  const ssize_t n = read(report[0], &error, sizeof error);
  close(report[0]);
  if (n == sizeof error) {
    // Reaps the child here, since a constructor that throws gets no destructor call.
    wait(std::chrono::seconds(5));
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
  }
}

Process::~Process() {
  close_stdin();
  kill_group();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool Process::running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped once only, so later calls answer from the stored status.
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
      // With no child left to wait for, an end is recorded that equals no normal exit, and callers
      // stop waiting.
      status_ = ExitStatus{false, 0};
      return status_;
    }
    // Checked after waitpid, so a timeout of 0 still polls once, as running() needs.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Process::signal(int sig) const {
  // Once reaped, the pid may belong to another process.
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

bool Process::write_stdin(const std::string& bytes) {
  std::size_t done = 0;
  while (in_fd_ >= 0 && done < bytes.size()) {
    // A child that has gone must not end the test with SIGPIPE.
    const sighandler_t before = ::signal(SIGPIPE, SIG_IGN);
    const ssize_t n = ::write(in_fd_, bytes.data() + done, bytes.size() - done);
    ::signal(SIGPIPE, before);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A pipe may take only part of the bytes; the loop sends the rest, and blocks while the pipe
    // is full.
    done += static_cast<std::size_t>(n);
  }
  return in_fd_ >= 0;
}

void Process::close_stdin() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

std::string Process::out() const { return read_all(out_fd_); }
std::string Process::err() const { return read_all(err_fd_); }

RunResult run(ProcessOptions options, std::chrono::milliseconds timeout) {
  Process p(std::move(options));
  RunResult r;
  r.status = p.wait(timeout);
  // r.status stays empty although the kill stores a status in p, which is how the caller tells a
  // timeout. Output is read afterwards, so it includes what was written up to the end.
  if (!r.status) p.kill_group();
  r.out = p.out();
  r.err = p.err();
  return r;
}

}  // namespace e2e
