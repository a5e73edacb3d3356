// The signal handler's flag and the pipe it writes to: the one state a handler may touch.
#include "runtime/platform/wayland/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "runtime/system/ignored_signal.h"

namespace runtime::wayland {
namespace {

// While an EndingSignals lives, its handler turns these signals into a set flag and a byte in a
// non-blocking pipe, which wakes a loop polling the read end. Flag and descriptor are global, so
// one object should live at a time.
constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};

volatile sig_atomic_t ending_signal = 0;
std::atomic<int> wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int) {
  ending_signal = 1;
  const int fd = wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe makes this fail rather than block, and nothing is lost: the read end is already
    // readable.
    [[maybe_unused]] const auto n = write(fd, &byte, 1);
  }
}

}  // namespace

EndingSignals::EndingSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  ending_signal = 0;
  wake_fd.store(write_fd_);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal ignored from the start (a background job's SIGINT) stays ignored.
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    installed_[i] =
        !signal_ignored(kSignals[i]) && sigaction(kSignals[i], &action, &before_[i]) == 0;
  }
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (installed_[i]) sigaction(kSignals[i], &before_[i], nullptr);
  }
  wake_fd.store(-1);
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

bool EndingSignals::received() const { return ending_signal != 0; }

}  // namespace runtime::wayland
