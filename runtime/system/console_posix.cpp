// Messages on POSIX systems: the terminal's streams are the program's own.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "runtime/system/console.h"

namespace runtime {

// A standard stream the caller closed (`>&-`) would be the next descriptor opened, a display
// connection's socket perhaps, and answers, warnings and reads of standard input would then go
// to the display server. Each closed one is opened on /dev/null first, in the mode opposite to
// its use, as GNU tools do: a write to a closed standard output still fails as it would have
// (so --control's answers stop with their one warning), and standard input reads nothing.
// Where /dev/null cannot be opened, the stream stays closed.
void connect_console() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
      // The lower ones are open by now, so this cannot happen; if it does, put it in its place.
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::function<void(const std::string&)> reachable_warnings(
    std::function<void(const std::string&)> warn, const std::string&) {
  return warn;
}

void show_start_error(const std::string&) {}

std::string executable_name() { return program_invocation_short_name; }

}  // namespace runtime
