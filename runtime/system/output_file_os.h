// What writing a file needs from the system, one implementation per system
// (output_file_posix.cpp, output_file_win32.cpp); output_file.cpp holds the steps both share.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace runtime::os {

// The folder a path names its file in; "." for a bare name.
std::string folder_of(const std::string& path);
// The system's reason for the last failed call, and a way to set one as a failing call would.
std::string reason();
void fail_with(int code);

std::string cannot(const std::string& path, const std::string& why);

// The file `path` names once symbolic links are followed, so that the temporary file is made
// beside it and a link stays a link; "" with `error` set when that cannot be found out.
std::string resolve(const std::string& path, std::string& error);
// Why what is at `resolved` must not be replaced, or "" when it may; `mode`, when given, takes the
// permissions a replacement should keep.
std::string target_problem(const std::string& path, const std::string& resolved, unsigned* mode);
// What a new file's permissions would be.
unsigned new_file_mode();

// A new file in the target's folder, removed unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool create(unsigned mode);
  bool write(const unsigned char* data, std::size_t size);
  bool flush();
  bool close();
  // `stop_when_named`: the test step WriteStep::Named.
  bool rename_to(const std::string& target, bool stop_when_named = false);
  void keep();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Puts standard output in binary mode where the system would change line ends.
void binary_standard_output();
bool standard_output_is_terminal();

}  // namespace runtime::os
