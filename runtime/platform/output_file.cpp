// Whole-file replacement through a temporary file in the target's folder: POSIX calls on Linux,
// Win32 calls on Windows. Standard output through stdio, checked after the flush.
#include "runtime/platform/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "runtime/platform/win32_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

namespace runtime {
namespace {

std::string folder_of(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("\\/:");
#else
  const std::size_t slash = path.rfind('/');
#endif
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string cannot(const std::string& path, const std::string& why) {
  return "cannot write " + path + ": " + why;
}

bool write_stream(const void* data, std::size_t size, std::string& error) {
  errno = 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, stdout) == size;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (written && flushed) return true;
  error = std::string("cannot write to standard output: ") +
          (errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

#ifdef _WIN32

// Windows has no reliable way to follow a link to its folder and rename there, so a link (or
// another reparse point) is refused rather than replaced by a plain file.
std::string target_problem(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return cannot(path, "it is a folder");
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return cannot(path, "it is a symbolic link; name the file itself");
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return cannot(path, "it is a device");
  return "";
}

// An empty file made by the system with a unique name in the folder; removed unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& target) : folder_(win32::widen(folder_of(target))) {}
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (made_ && !kept_) DeleteFileW(name_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool create() {
    if (GetTempFileNameW(folder_.c_str(), L"ost", 0, name_) == 0) return false;
    made_ = true;
    handle_ = CreateFileW(name_, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  bool write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD done = 0;
      if (!WriteFile(handle_, data, chunk, &done, nullptr) || done == 0) return false;
      data += done;
      size -= done;
    }
    return true;
  }
  bool flush() { return FlushFileBuffers(handle_) != 0; }
  bool close() {
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  bool rename_to(const std::string& target) {
    return MoveFileExW(name_, win32::widen(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  void keep() { kept_ = true; }

 private:
  std::wstring folder_;
  wchar_t name_[MAX_PATH] = {};
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool made_ = false;
  bool kept_ = false;
};

void fail_with(int) { SetLastError(ERROR_DISK_FULL); }
std::string reason() { return win32::last_error_text(); }
std::string resolve(const std::string& path, std::string&) { return path; }

#else

std::string reason() { return std::strerror(errno); }
void fail_with(int code) { errno = code; }

// The file `path` names once symbolic links are followed, so that the temporary file is made
// beside it and the link stays a link; "" with `error` set when a link loops or cannot be read.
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

// Refuses what is there and is not a regular file, without opening it: a FIFO would block, and
// a device must never be truncated or removed.
std::string target_problem(const std::string& path, const std::string& resolved, mode_t* mode) {
  struct stat st {};
  if (stat(resolved.c_str(), &st) != 0) {
    return errno == ENOENT ? "" : cannot(path, reason());
  }
  if (mode != nullptr) *mode = st.st_mode & 07777;
  // A read-only file is not replaced behind its owner's back, though its folder would allow it.
  if (S_ISREG(st.st_mode)) {
    if (access(resolved.c_str(), W_OK) != 0) return cannot(path, reason());
    return may_replace(st, folder_of(resolved)) ? "" : cannot(path, kNotYours);
  }
  if (S_ISDIR(st.st_mode)) return cannot(path, "it is a folder");
  if (S_ISFIFO(st.st_mode)) return cannot(path, "it is a FIFO, not a regular file");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return cannot(path, "it is a device");
  return cannot(path, "it is not a regular file");
}

// The new file: on Linux an unnamed one in the target's folder (O_TMPFILE), named only once it is
// whole, so that nothing is left whatever ends the program; where the file system cannot make
// one, a hidden file with a name of its own, removed on failure.
class TempFile {
 public:
  explicit TempFile(const std::string& target)
      : folder_(folder_of(target)), name_(folder_ + "/.ostiv-XXXXXX") {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (made_ && !kept_) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool create(mode_t mode) {
#ifdef O_TMPFILE
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      unnamed_ = true;
      return fchmod(fd_, mode) == 0;
    }
    // Only a file system or kernel without unnamed files falls back; other errors are the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
#endif
    fd_ = mkostemp(name_.data(), O_CLOEXEC);
    made_ = fd_ >= 0;
    return made_ && fchmod(fd_, mode) == 0;
  }
  bool write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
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
  bool flush() { return fsync(fd_) == 0; }
  // An unnamed file stays open until it has a name (linking needs it); its bytes are on the disk
  // already.
  bool close() {
    if (unnamed_) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  bool rename_to(const std::string& target) {
    if (!unnamed_) return ::rename(name_.c_str(), target.c_str()) == 0;
    // A target that is not there takes the name at once; one that is there is replaced through a
    // name of the file's own, which exists only between the two calls.
    if (link_as(target)) return true;
    if (errno != EEXIST) return false;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      name_ = folder_ + "/.ostiv-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      if (link_as(name_)) {
        made_ = true;
        return ::rename(name_.c_str(), target.c_str()) == 0;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  void keep() { kept_ = true; }

 private:
  // Through /proc, as any user may; without /proc only with the right to open files by handle.
  bool link_as(const std::string& path) const {
#ifdef O_TMPFILE
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
#else
    (void)path;
    errno = ENOTSUP;
    return false;
#endif
  }

  std::string folder_;
  std::string name_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool made_ = false;
  bool kept_ = false;
};

// What a new file's mode would be: 0666 less the umask, as fopen would make it.
mode_t new_file_mode() {
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

#endif

}  // namespace

#ifdef _WIN32
EndingSignalsHeld::EndingSignalsHeld() = default;
EndingSignalsHeld::~EndingSignalsHeld() = default;
bool ending_signal_pending() { return false; }
#else
namespace {
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}
}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}
EndingSignalsHeld::~EndingSignalsHeld() {
  if (!kept_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool ending_signal_pending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (sigismember(&pending, sig) == 1) return true;
  }
  return false;
}
#endif

std::string check_output_file(const std::string& path) {
  if (path.empty()) return "no file name given";
  std::string error;
  const std::string resolved = resolve(path, error);
  if (!error.empty()) return error;
#ifdef _WIN32
  if (const std::string problem = target_problem(resolved); !problem.empty()) return problem;
  TempFile probe(resolved);
  if (!probe.create()) return cannot(path, reason());
#else
  if (const std::string problem = target_problem(path, resolved, nullptr); !problem.empty()) {
    return problem;
  }
  const EndingSignalsHeld held;
  TempFile probe(resolved);
  if (!probe.create(0600)) return cannot(path, reason());
#endif
  return "";
}

bool replace_file(const std::string& path, std::span<const unsigned char> bytes, std::string& error,
                  WriteStep fail_at) {
  error.clear();
  const std::string resolved = resolve(path, error);
  if (!error.empty()) return false;
#ifdef _WIN32
  error = target_problem(resolved);
  if (!error.empty()) return false;
#else
  mode_t mode = new_file_mode();
  error = target_problem(path, resolved, &mode);
  if (!error.empty()) return false;
  const EndingSignalsHeld held;  // made before the temporary file, so released after it is gone
#endif
  TempFile temp(resolved);
  auto failed = [&] {
    error = cannot(path, reason());
    return false;
  };
  // A failure injected at `step`: what a full disk or a dead device reports there.
  auto injected = [&](WriteStep step) {
    if (fail_at != step) return false;
    fail_with(step == WriteStep::Create ? EACCES : step == WriteStep::Write ? ENOSPC : EIO);
    return true;
  };
#ifdef _WIN32
  if (injected(WriteStep::Create) || !temp.create()) return failed();
#else
  if (injected(WriteStep::Create) || !temp.create(mode)) return failed();
#endif
  // An injected write failure comes after half the bytes, as a disk that fills up midway.
  const std::size_t size = fail_at == WriteStep::Write ? bytes.size() / 2 : bytes.size();
  if (!temp.write(bytes.data(), size) || injected(WriteStep::Write)) return failed();
  if (injected(WriteStep::Flush) || !temp.flush()) return failed();
  if (injected(WriteStep::Close) || !temp.close()) return failed();
  if (ending_signal_pending()) {
    error = cannot(path, "interrupted by a signal");
    return false;
  }
  if (injected(WriteStep::Rename) || !temp.rename_to(resolved)) return failed();
  temp.keep();
  return true;
}

bool write_standard_output(const std::string& bytes, std::string& error) {
  return write_stream(bytes.data(), bytes.size(), error);
}

bool write_standard_output(std::span<const unsigned char> bytes, std::string& error) {
#ifdef _WIN32
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);  // no CR before every LF byte of an image
#endif
  return write_stream(bytes.data(), bytes.size(), error);
}

bool standard_output_is_terminal() {
#ifdef _WIN32
  // _isatty holds for every character device (NUL, a serial port): only a console is one.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace runtime
