// The virtual console's display and keyboard modes, taken and given back; a crash gives them back
// too, from its signal handler.
#include "runtime/platform/kms/console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace runtime::kms {
namespace {

bool is_virtual_console(int fd) {
  int mode = 0;
  return ioctl(fd, KDGETMODE, &mode) == 0;
}

// The terminal on standard input when it is a virtual console, else the one being shown.
int open_console() {
  if (is_virtual_console(STDIN_FILENO)) return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  const int any = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (any < 0) return -1;
  vt_stat state{};
  const bool known = ioctl(any, VT_GETSTATE, &state) == 0;
  close(any);
  if (!known) return -1;
  const std::string path = "/dev/tty" + std::to_string(state.v_active);
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// What a crash handler needs to give the console back: set before the handlers are installed and
// cleared before they are removed. Like a signal handler's flag, it is written only around them.
struct CrashRestore {
  volatile sig_atomic_t fd = -1;
  volatile sig_atomic_t display_mode = KD_TEXT;
  volatile sig_atomic_t keyboard_mode = K_UNICODE;
};
CrashRestore crash_restore;

constexpr std::array<int, 6> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// Gives the console back, then lets the crash go on as it would have.
void on_crash(int sig) {
  if (crash_restore.fd >= 0) {
    ioctl(crash_restore.fd, KDSKBMODE, static_cast<int>(crash_restore.keyboard_mode));
    ioctl(crash_restore.fd, KDSETMODE, static_cast<int>(crash_restore.display_mode));
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

Console::Console(const std::function<void(const std::string&)>& warn) {
  const int fd = open_console();
  if (fd < 0) {
    if (warn)
      warn("no virtual console to take (" + std::string(std::strerror(errno)) +
           "): its text cursor may show through");
    return;
  }
  if (ioctl(fd, KDGETMODE, &display_mode_) != 0 || ioctl(fd, KDGKBMODE, &keyboard_mode_) != 0) {
    close(fd);
    if (warn) warn("cannot read the virtual console's modes: it is left as it is");
    return;
  }
  crash_restore.display_mode = display_mode_;
  crash_restore.keyboard_mode = keyboard_mode_;
  crash_restore.fd = fd;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(kCrashSignals[i], &action, &crash_before_[i]);
  }
  if (ioctl(fd, KDSETMODE, KD_GRAPHICS) != 0 && warn) {
    warn("cannot put the virtual console in graphics mode: its text may show through");
  }
  // Typed keys must not also reach the shell on the console underneath.
  if (ioctl(fd, KDSKBMODE, K_OFF) != 0 && warn) {
    warn("cannot take the keyboard from the virtual console: keys also reach it");
  }
  fd_ = fd;
}

Console::~Console() {
  if (fd_ < 0) return;
  tcflush(fd_, TCIFLUSH);
  ioctl(fd_, KDSKBMODE, keyboard_mode_);
  ioctl(fd_, KDSETMODE, display_mode_);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &crash_before_[i], nullptr);
  }
  crash_restore.fd = -1;
  close(fd_);
}

}  // namespace runtime::kms
