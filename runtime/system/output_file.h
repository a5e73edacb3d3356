// Writing a program's output so that a failure loses nothing: a file is replaced whole or left as
// it was, and standard output is checked after writing.
#pragma once

#include <string>
#include <vector>

namespace runtime {

// A step of replace_file, for tests that make one fail as a full disk or a dead device would.
enum class WriteStep { None, Create, Write, Flush, Close, Rename };

// Why a new file cannot be written at `path`, or "" when it can. A symbolic link is followed to
// the file it names, in that file's folder; a target that exists and is not a regular file (a
// device, a FIFO, a folder) is refused, and so is a folder that cannot take a new file (tried
// with an empty temporary file, removed at once).
std::string check_output_file(const std::string& path);

// Writes `bytes` to a new temporary file in the target's folder, flushes it to the disk, closes
// it and renames it over the target (the file a symbolic link names). On any failure only the
// temporary file is removed; `error` then names the path and the system's reason.
bool replace_file(const std::string& path, const std::vector<unsigned char>& bytes,
                  std::string& error, WriteStep fail_at = WriteStep::None);

// Writes `bytes` to standard output (in binary mode) and flushes it; false with the reason when
// any of it did not get there.
bool write_standard_output(const std::string& bytes, std::string& error);
bool write_standard_output(const std::vector<unsigned char>& bytes, std::string& error);

bool standard_output_is_terminal();

}  // namespace runtime
