// The virtual console's display and keyboard modes, taken and given back; a crash or any other
// signal that ends the program gives them back too, from its handler.
#include "runtime/platform/kms/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <locale.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/platform/kms/device.h"
#include "runtime/platform/kms/keys.h"

namespace runtime::kms {
namespace {

bool is_virtual_console(int fd) {
  int mode = 0;
  return ioctl(fd, KDGETMODE, &mode) == 0;
}

// The terminal on standard input when it is a virtual console, else the one being shown; opened
// anew either way, so that the claim on it (a lock of this open file) ends with this process.
int open_console() {
  if (is_virtual_console(STDIN_FILENO)) {
    return open("/proc/self/fd/0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  const int any = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (any < 0) return -1;
  vt_stat state{};
  const bool known = ioctl(any, VT_GETSTATE, &state) == 0;
  close(any);
  if (!known) return -1;
  const std::string path = "/dev/tty" + std::to_string(state.v_active);
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool locale_is_utf8() {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  const bool utf8 = codeset != nullptr && sane_keyboard_mode(codeset) == K_UNICODE;
  freelocale(user);
  return utf8;
}

// What a signal handler needs to give the console back: set before the handlers are installed
// and cleared before they are removed, on the program thread, where the handlers run (every
// other thread blocks the signals): the modes are in place before the descriptor says there is
// one.
struct GiveBack {
  volatile sig_atomic_t fd = -1;
  volatile sig_atomic_t display_mode = KD_TEXT;
  volatile sig_atomic_t keyboard_mode = K_UNICODE;
  volatile sig_atomic_t terminal_changed = 0;
  termios terminal{};
};
GiveBack give_back_state;

// Typed keys never reach the shell; the terminal's settings come back; the modes come back only
// when no other program still shows on this console: each holds a shared lock on it while it
// runs, and the lock can be made exclusive only by the last. Only calls a signal handler may
// make.
void give_back() {
  const int fd = give_back_state.fd;
  if (fd < 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  give_back_state.fd = -1;
  tcflush(fd, TCIFLUSH);
  if (give_back_state.terminal_changed != 0) tcsetattr(fd, TCSANOW, &give_back_state.terminal);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ioctl(fd, KDSKBMODE, static_cast<int>(give_back_state.keyboard_mode));
    ioctl(fd, KDSETMODE, static_cast<int>(give_back_state.display_mode));
  }
}

// Gives the display and then the console back, in the order the program's own end does, then
// lets the signal end the program as it would have.
void on_fatal_signal(int sig) {
  give_back_display_from_signal();
  give_back();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Faults, whatever handler they had: the console comes back before the crash goes on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Every other signal whose default ends the program; SIGINT, SIGTERM and SIGHUP are not among
// them, as they end it through the event loop. A signal ignored or handled by someone else is
// left so.
std::vector<int> ending_signals() {
  std::vector<int> out = {SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM,
                          SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) out.push_back(sig);
  return out;
}

std::vector<std::pair<int, struct sigaction>> install_handlers() {
  std::vector<std::pair<int, struct sigaction>> installed;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  struct sigaction before {};
  for (const int sig : kCrashSignals) {
    if (sigaction(sig, &action, &before) == 0) installed.emplace_back(sig, before);
  }
  for (const int sig : ending_signals()) {
    if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL ||
        (before.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    if (sigaction(sig, &action, nullptr) == 0) installed.emplace_back(sig, before);
  }
  return installed;
}

}  // namespace

int sane_keyboard_mode(const char* codeset) {
  const bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  return utf8 ? K_UNICODE : K_XLATE;
}

Console::Console(const std::function<void(const std::string&)>& warn, bool keyboard_off) {
  const int fd = open_console();
  if (fd < 0) {
    if (warn)
      warn("no virtual console to take (" + std::string(std::strerror(errno)) +
           "): its text cursor may show through");
    return;
  }
  // Behind a program that is giving the console back this moment.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  int display_mode = KD_TEXT;
  int keyboard_mode = K_UNICODE;
  termios terminal{};
  const bool has_terminal = tcgetattr(fd, &terminal) == 0;
  if (ioctl(fd, KDGETMODE, &display_mode) != 0 || ioctl(fd, KDGKBMODE, &keyboard_mode) != 0) {
    close(fd);
    if (warn) warn("cannot read the virtual console's modes: it is left as it is");
    return;
  }
  // Graphics mode and the keyboard off are what a program showing here leaves: another one still
  // running, or one killed outright. Giving that back would leave a console that shows nothing
  // and takes no keys, so it gets its text and a working keyboard instead.
  if (display_mode == KD_GRAPHICS) display_mode = KD_TEXT;
  if (keyboard_mode == K_OFF) {
    const bool utf8 = (has_terminal && (terminal.c_iflag & IUTF8) != 0) || locale_is_utf8();
    keyboard_mode = sane_keyboard_mode(utf8 ? "UTF-8" : "");
  }
  give_back_state.display_mode = display_mode;
  give_back_state.keyboard_mode = keyboard_mode;
  give_back_state.terminal = terminal;
  give_back_state.terminal_changed = 0;

  // Keys come through the terminal only where reading it cannot stop the program: it is not the
  // controlling terminal, or the program is its foreground job.
  const pid_t foreground = tcgetpgrp(fd);
  reads_keys_ = !keyboard_off && has_terminal && (foreground < 0 || foreground == getpgrp());
  if (reads_keys_) {
    termios raw = terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    give_back_state.terminal_changed = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) reads_keys_ = false;
  }
  std::atomic_signal_fence(std::memory_order_release);
  give_back_state.fd = fd;
  handlers_before_ = install_handlers();
  if (ioctl(fd, KDSETMODE, KD_GRAPHICS) != 0 && warn) {
    warn("cannot put the virtual console in graphics mode: its text may show through");
  }
  if (keyboard_off) {
    // Typed keys must not also reach the shell on the console underneath.
    if (ioctl(fd, KDSKBMODE, K_OFF) != 0 && warn) {
      warn("cannot take the keyboard from the virtual console: keys also reach it");
    }
  } else {
    // The program's keys come through this console: its keyboard must be on, also after a
    // program that was killed with it off.
    ioctl(fd, KDSKBMODE, keyboard_mode);
  }
  fd_ = fd;
}

Console::~Console() {
  if (fd_ < 0) return;
  give_back();
  for (const auto& [sig, before] : handlers_before_) sigaction(sig, &before, nullptr);
  close(fd_);
}

void Console::read_keys(std::deque<Event>& out) {
  if (!reads_keys_) return;
  char buffer[256];
  while (true) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    terminal_keys(std::string_view(buffer, static_cast<std::size_t>(n)), out);
  }
}

}  // namespace runtime::kms
