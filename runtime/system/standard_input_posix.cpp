// Standard input on POSIX: a thread polls it beside a pipe that the destructor writes to, so
// the reader stops at once and is joined, whatever the other end of standard input does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "runtime/system/standard_input.h"

namespace runtime {

struct StandardInputReader::State {
  std::function<void(std::string_view)> on_bytes;
  std::function<void()> on_end;
  int stop[2] = {-1, -1};
  std::thread thread;
};

namespace {

void read_until_stopped(StandardInputReader::State& s) {
  char buffer[4096];
  while (true) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {s.stop[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) return;  // stopped: no end to report
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    s.on_bytes(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  s.on_end();
}

}  // namespace

StandardInputReader::StandardInputReader(std::function<void(std::string_view)> on_bytes,
                                         std::function<void()> on_end)
    : state_(std::make_shared<State>()) {
  state_->on_bytes = std::move(on_bytes);
  state_->on_end = std::move(on_end);
  if (pipe2(state_->stop, O_CLOEXEC) != 0) {
    // No way to stop a reader: read nothing rather than block the end of the program.
    state_->on_end();
    return;
  }
  // The thread must not take the signals that end the program: those go to the program thread.
  struct AllBlocked {
    sigset_t before;
    AllBlocked() {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~AllBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  };
  State& s = *state_;
  try {
    const AllBlocked blocked;
    state_->thread = std::thread([&s] { read_until_stopped(s); });
  } catch (const std::system_error&) {
    state_->on_end();  // no thread: the channel has no input, the program runs on
  }
}

StandardInputReader::~StandardInputReader() {
  if (state_->thread.joinable()) {
    const char byte = 0;
    while (write(state_->stop[1], &byte, 1) < 0 && errno == EINTR) {
    }
    state_->thread.join();
  }
  for (int fd : state_->stop) {
    if (fd >= 0) close(fd);
  }
}

void keep_running_on_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace runtime
