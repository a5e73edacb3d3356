// Whole-file replacement through a temporary file in the target's folder, and standard output
// checked after the flush: the steps every system shares, on the calls of output_file_os.h.
#include "runtime/system/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/system/output_file_os.h"

namespace runtime {
namespace {

bool write_stream(const void* data, std::size_t size, std::string& error) {
  errno = 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, stdout) == size;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (written && flushed) return true;
  error = std::string("cannot write to standard output: ") +
          (errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

}  // namespace

std::string check_output_file(const std::string& path) {
  if (path.empty()) return "no file name given";
  std::string error;
  const std::string resolved = os::resolve(path, error);
  if (!error.empty()) return error;
  if (const std::string problem = os::target_problem(path, resolved, nullptr); !problem.empty()) {
    return problem;
  }
  const EndingSignalsHeld held;
  os::TempFile probe(resolved);
  if (!probe.create(0600)) return os::cannot(path, os::reason());
  return "";
}

bool replace_file(const std::string& path, std::span<const unsigned char> bytes, std::string& error,
                  WriteStep fail_at) {
  error.clear();
  const std::string resolved = os::resolve(path, error);
  if (!error.empty()) return false;
  unsigned mode = os::new_file_mode();
  error = os::target_problem(path, resolved, &mode);
  if (!error.empty()) return false;
  const EndingSignalsHeld held;  // made before the temporary file, so released after it is gone
  os::TempFile temp(resolved);
  auto failed = [&] {
    error = os::cannot(path, os::reason());
    return false;
  };
  // A failure injected at `step`: what a full disk or a dead device reports there.
  auto injected = [&](WriteStep step) {
    if (fail_at != step) return false;
    os::fail_with(step == WriteStep::Create ? EACCES : step == WriteStep::Write ? ENOSPC : EIO);
    return true;
  };
  if (injected(WriteStep::Create) || !temp.create(mode)) return failed();
  // An injected write failure comes after half the bytes, as a disk that fills up midway.
  const std::size_t size = fail_at == WriteStep::Write ? bytes.size() / 2 : bytes.size();
  if (!temp.write(bytes.data(), size) || injected(WriteStep::Write)) return failed();
  if (injected(WriteStep::Flush) || !temp.flush()) return failed();
  if (injected(WriteStep::Close) || !temp.close()) return failed();
  if (ending_signal_pending()) {
    error = os::cannot(path, "interrupted by a signal");
    return false;
  }
  if (injected(WriteStep::Rename) || !temp.rename_to(resolved, fail_at == WriteStep::Named)) {
    return failed();
  }
  temp.keep();
  return true;
}

bool write_standard_output(const std::string& bytes, std::string& error) {
  return write_stream(bytes.data(), bytes.size(), error);
}

bool write_standard_output(std::span<const unsigned char> bytes, std::string& error) {
  std::fflush(stdout);
  os::binary_standard_output();  // no CR before every LF byte of an image
  return write_stream(bytes.data(), bytes.size(), error);
}

bool standard_output_is_terminal() { return os::standard_output_is_terminal(); }

std::string os::cannot(const std::string& path, const std::string& why) {
  return "cannot write " + path + ": " + why;
}

}  // namespace runtime
