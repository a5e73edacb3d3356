// Writing a program's output so that a failure loses nothing: a file is replaced whole or left as
// it was, and standard output is checked after writing.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace runtime {

// A step of replace_file, for tests that make one fail as a full disk or a dead device would.
// Named is no failure: the process stops itself (SIGSTOP) where the whole file has a name of its
// own beside the target, just before the rename, for tests of what a kill there leaves.
enum class WriteStep { None, Create, Write, Flush, Close, Rename, Named };

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held from now on: one that comes meanwhile waits and takes
// its effect when this ends, unless keep() was called, which leaves them held for the rest of the
// process, so that a run whose work is done ends as done. Nothing on Windows.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  void keep();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether one of those signals came while they were held and waits.
bool ending_signal_pending();

// Why a new file cannot be written at `path`, or "" when it can. A symbolic link is followed to
// the file it names, in that file's folder; a target that exists and is not a regular file (a
// device, a FIFO, a folder), is read-only or is another user's file in a sticky folder is
// refused, and so is a folder that cannot take a new file (tried with an empty temporary file,
// removed at once).
std::string check_output_file(const std::string& path);

// Writes `bytes` to a new temporary file in the target's folder, flushes it to the disk, closes
// it and renames it over the target (the file a symbolic link names). On any failure only the
// temporary file is removed; `error` then names the path and the system's reason. A temporary
// name that a killed run left in the folder (.ostiv-PID-..., the user's own, its process gone)
// is removed first, here and by check_output_file. An ending
// signal waiting when the file is whole stops it there, as a failure: the signal was first.
bool replace_file(const std::string& path, std::span<const unsigned char> bytes, std::string& error,
                  WriteStep fail_at = WriteStep::None);

// Writes `bytes` to standard output (in binary mode) and flushes it; false with the reason when
// any of it did not get there.
bool write_standard_output(const std::string& bytes, std::string& error);
bool write_standard_output(std::span<const unsigned char> bytes, std::string& error);

bool standard_output_is_terminal();

}  // namespace runtime
