// Writing files on POSIX systems: symbolic links followed to their file's folder, what is not a
// regular file or not the user's to replace refused without opening it, the new file unnamed
// until it is whole (O_TMPFILE on Linux), ending signals held while it is written.
#include <dirent.h>
#include <fcntl.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>  // append-only folders: Linux's file attributes
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "runtime/system/ignored_signal.h"
#include "runtime/system/output_file.h"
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

namespace {

const char* const kOthersLink =
    "it is a symbolic link another user owns in a folder that anyone may write in (sticky); it "
    "is not followed";

// The rule of the kernel's protected symbolic links, kept whatever the system's setting (the
// links are followed here, not by the kernel): in a sticky folder that anyone may write in
// (/tmp), a link is followed only when its owner is the follower or the folder's owner, so that
// another user's link cannot point a write at a file of the follower's. Root too is held by it.
bool may_follow(const struct stat& link, const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return true;  // later calls say why it cannot be used
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((st.st_mode & kShared) != kShared) return true;
  return link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// Every link on the way is followed here, one name at a time, so that the rule above holds for
// the folders on the way as well as for the file; what comes back names no link.
std::string resolve(const std::string& path, std::string& error) {
  if (path.empty()) return path;
  std::string done = path.front() == '/' ? "/" : "";
  std::vector<std::string> rest;  // the names still to walk, the next one last
  auto push_names = [&rest](const std::string& text) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find('/', at), text.size());
      if (end > at) names.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    rest.insert(rest.end(), names.rbegin(), names.rend());
  };
  push_names(path);
  int hops = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    const std::string next = joined(done, name);
    struct stat st {};
    if (name == "." || name == ".." || lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Not a link, or nothing there: later calls say what is wrong, if anything.
      done = next;
      continue;
    }
    if (++hops > 40) {
      error = cannot(path, "too many levels of symbolic links");
      return "";
    }
    if (!may_follow(st, done.empty() ? "." : done)) {
      error = cannot(path, kOthersLink);
      return "";
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(next.c_str(), target.data(), target.size());
    if (n <= 0) {
      error = cannot(path, n == 0 ? "it is an empty symbolic link" : reason());
      return "";
    }
    target.resize(static_cast<std::size_t>(n));
    // One character, not a literal: arm64's gcc 12 warns of a false overlap on the latter.
    if (target.front() == '/') done.assign(1, '/');
    push_names(target);
  }
  return done.empty() ? "." : done;
}

namespace {

const char* const kNotYours =
    "it is another user's file in a folder where only its owner may replace it (sticky)";

// Whether the rename over `file` can succeed as far as the sticky bit goes: in a folder that has
// it (/tmp), only the file's owner, the folder's owner or a privileged user may replace a file.
bool may_replace(const struct stat& file, const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = geteuid();
  return me == 0 || file.st_uid == me || st.st_uid == me;
}

// Every name a temporary file of process `pid` takes begins so.
std::string temporary_prefix(pid_t pid) { return ".ostiv-" + std::to_string(pid) + "-"; }

// A file that this user's run killed (SIGKILL, a power cut) left between the temporary name and
// the rename: the name starts with the prefix of a process that is gone. Another user's, and one
// whose process still runs (or whose number a new process took), is left alone.
void remove_left_temporaries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const uid_t me = geteuid();
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    constexpr std::size_t kAt = 7;  // after ".ostiv-"
    if (name.rfind(".ostiv-", 0) != 0) continue;
    const std::size_t dash = name.find('-', kAt);
    if (dash == std::string::npos || dash == kAt || dash + 1 == name.size() || dash - kAt > 9 ||
        name.find_first_not_of("0123456789", kAt) != dash) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(kAt, dash - kAt)));
    if (pid <= 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// Whether files in `folder` can be added but never renamed or removed (chattr +a).
bool folder_append_only([[maybe_unused]] const std::string& folder) {
#ifndef FS_APPEND_FL
  return false;
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool append = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return append;
#endif
}

}  // namespace

// A FIFO would block, and a device must never be truncated or removed.
std::string target_problem(const std::string& path, const std::string& resolved, unsigned* mode) {
  struct stat st {};
  if (stat(resolved.c_str(), &st) != 0) {
    return errno == ENOENT ? "" : cannot(path, reason());
  }
  if (mode != nullptr) *mode = st.st_mode & 07777;
  // A read-only file is not replaced behind its owner's back, though its folder would allow it.
  if (S_ISREG(st.st_mode)) {
    if (access(resolved.c_str(), W_OK) != 0) return cannot(path, reason());
    if (!may_replace(st, folder_of(resolved))) return cannot(path, kNotYours);
    if (folder_append_only(folder_of(resolved))) {
      return cannot(path, "its folder is append-only: a file can be added there, not replaced");
    }
    return "";
  }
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

// On Linux the file is an unnamed one in the target's folder (O_TMPFILE), named only once it is
// whole, so that nothing is left whatever ends the program; where the file system cannot make
// one, it is a hidden file with a name of its own, removed on failure.
struct TempFile::State {
  std::string folder;
  std::string name;
  int fd = -1;
  bool unnamed = false;
  bool made = false;
  bool kept = false;

  // Through /proc, as any user may; without /proc only with the right to open files by handle.
  bool link_as(const std::string& path) const {
#ifdef O_TMPFILE
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
#else
    (void)path;
    errno = ENOTSUP;
    return false;
#endif
  }
};

TempFile::TempFile(const std::string& target)
    : state_(std::make_unique<State>(State{
          folder_of(target), folder_of(target) + "/" + temporary_prefix(getpid()) + "XXXXXX"})) {}

TempFile::~TempFile() {
  if (state_->fd >= 0) ::close(state_->fd);
  if (state_->made && !state_->kept) unlink(state_->name.c_str());
}

bool TempFile::create(unsigned mode) {
  remove_left_temporaries(state_->folder);
  // In an append-only folder a named temporary file could be neither renamed nor removed.
  const bool append_only = folder_append_only(state_->folder);
#ifdef O_TMPFILE
  state_->fd = ::open(state_->folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (state_->fd >= 0) {
    state_->unnamed = true;
    return fchmod(state_->fd, static_cast<mode_t>(mode)) == 0;
  }
  // Only a file system or kernel without unnamed files falls back; other errors are the folder's.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
  if (append_only) {
    errno = EPERM;
    return false;
  }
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

// An unnamed file stays open until it has a name (linking needs it); its bytes are on the disk
// already.
bool TempFile::close() {
  if (state_->unnamed) return true;
  const int fd = state_->fd;
  state_->fd = -1;
  return ::close(fd) == 0;
}

bool TempFile::rename_to(const std::string& target, bool stop_when_named) {
  State& s = *state_;
  if (!s.unnamed) {
    if (stop_when_named) raise(SIGSTOP);
    return ::rename(s.name.c_str(), target.c_str()) == 0;
  }
  // A target that is not there takes the name at once; one that is there is replaced through a
  // name of the file's own, which exists only between the two calls.
  if (s.link_as(target)) return true;
  if (errno != EEXIST) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    s.name = s.folder + "/" + temporary_prefix(getpid()) + std::to_string(attempt);
    if (s.link_as(s.name)) {
      s.made = true;
      if (stop_when_named) raise(SIGSTOP);
      return ::rename(s.name.c_str(), target.c_str()) == 0;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void TempFile::keep() { state_->kept = true; }

void binary_standard_output() {}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace runtime::os

namespace runtime {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Those the program was not started to ignore (nohup, a background job): an ignored one neither
// ends nor cancels anything, though held it would wait as if it might.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) {
    if (!signal_ignored(sig)) sigaddset(&set, sig);
  }
  return set;
}

}  // namespace

struct EndingSignalsHeld::State {
  sigset_t before;
  bool kept = false;
};

EndingSignalsHeld::EndingSignalsHeld() : state_(std::make_unique<State>()) {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, &state_->before);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (!state_->kept) pthread_sigmask(SIG_SETMASK, &state_->before, nullptr);
}

void EndingSignalsHeld::keep() { state_->kept = true; }

bool ending_signal_pending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig : kEndingSignals) {
    if (sigismember(&pending, sig) == 1 && !signal_ignored(sig)) return true;
  }
  return false;
}

}  // namespace runtime
