// Writing files on POSIX systems: symbolic links followed to their file's folder, what is not a
// regular file refused without opening it, ending signals held while a temporary file exists.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "runtime/system/output_file_os.h"

namespace runtime::os {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string reason() { return std::strerror(errno); }
void fail_with(int code) { errno = code; }

std::string resolve(const std::string& path, std::string& error) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) {
      error = cannot(path, reason());
      return "";
    }
    target.resize(static_cast<std::size_t>(n));
    current = target.front() == '/' ? target : folder_of(current) + "/" + target;
  }
  error = cannot(path, "too many levels of symbolic links");
  return "";
}

// A FIFO would block, and a device must never be truncated or removed.
std::string target_problem(const std::string& path, const std::string& resolved, unsigned* mode) {
  struct stat st {};
  if (stat(resolved.c_str(), &st) != 0) {
    return errno == ENOENT ? "" : cannot(path, reason());
  }
  if (mode != nullptr) *mode = st.st_mode & 07777;
  // A read-only file is not replaced behind its owner's back, though its folder would allow it.
  if (S_ISREG(st.st_mode)) return access(resolved.c_str(), W_OK) == 0 ? "" : cannot(path, reason());
  if (S_ISDIR(st.st_mode)) return cannot(path, "it is a folder");
  if (S_ISFIFO(st.st_mode)) return cannot(path, "it is a FIFO, not a regular file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return cannot(path, "it is a device");
  return cannot(path, "it is not a regular file");
}

// 0666 less the umask, as fopen would make it.
unsigned new_file_mode() {
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

struct EndingSignalsHeld::State {
  sigset_t before;
};

EndingSignalsHeld::EndingSignalsHeld() : state_(std::make_unique<State>()) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &state_->before);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &state_->before, nullptr); }

struct TempFile::State {
  std::string name;
  int fd = -1;
  bool made = false;
  bool kept = false;
};

TempFile::TempFile(const std::string& target)
    : state_(std::make_unique<State>(State{folder_of(target) + "/.ostiv-XXXXXX"})) {}

TempFile::~TempFile() {
  if (state_->fd >= 0) ::close(state_->fd);
  if (state_->made && !state_->kept) unlink(state_->name.c_str());
}

bool TempFile::create(unsigned mode) {
  state_->fd = mkostemp(state_->name.data(), O_CLOEXEC);
  state_->made = state_->fd >= 0;
  return state_->made && fchmod(state_->fd, static_cast<mode_t>(mode)) == 0;
}

bool TempFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(state_->fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TempFile::flush() { return fsync(state_->fd) == 0; }

bool TempFile::close() {
  const int fd = state_->fd;
  state_->fd = -1;
  return ::close(fd) == 0;
}

bool TempFile::rename_to(const std::string& target) {
  return ::rename(state_->name.c_str(), target.c_str()) == 0;
}

void TempFile::keep() { state_->kept = true; }

void binary_standard_output() {}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace runtime::os
