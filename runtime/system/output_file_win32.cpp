// Writing files on Windows: links and other reparse points refused, a temporary file named by
// the system, replaced with MoveFileEx.
#include "runtime/system/win32_api.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "runtime/system/output_file.h"
#include "runtime/system/output_file_os.h"

namespace runtime::os {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string reason() { return win32::last_error_text(); }
void fail_with(int) { SetLastError(ERROR_DISK_FULL); }

// Windows has no reliable way to follow a link to its folder and rename there, so a link (or
// another reparse point) is refused rather than replaced by a plain file.
std::string resolve(const std::string& path, std::string&) { return path; }

std::string target_problem(const std::string& path, const std::string&, unsigned*) {
  const DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return cannot(path, "it is a folder");
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return cannot(path, "it is a symbolic link; name the file itself");
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return cannot(path, "it is a device");
  return "";
}

// Files get the folder's permissions.
unsigned new_file_mode() { return 0; }

struct TempFile::State {
  std::wstring folder;
  wchar_t name[MAX_PATH] = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool made = false;
  bool kept = false;
};

TempFile::TempFile(const std::string& target) : state_(std::make_unique<State>()) {
  state_->folder = win32::widen(folder_of(target));
}

TempFile::~TempFile() {
  if (state_->handle != INVALID_HANDLE_VALUE) CloseHandle(state_->handle);
  if (state_->made && !state_->kept) DeleteFileW(state_->name);
}

bool TempFile::create(unsigned) {
  if (GetTempFileNameW(state_->folder.c_str(), L"ost", 0, state_->name) == 0) return false;
  state_->made = true;
  state_->handle = CreateFileW(state_->name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  return state_->handle != INVALID_HANDLE_VALUE;
}

bool TempFile::write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(state_->handle, data, chunk, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

bool TempFile::flush() { return FlushFileBuffers(state_->handle) != 0; }

bool TempFile::close() {
  const bool ok = CloseHandle(state_->handle) != 0;
  state_->handle = INVALID_HANDLE_VALUE;
  return ok;
}

// The file has one name only, so there is no moment between two to stop at.
bool TempFile::rename_to(const std::string& target, bool) {
  return MoveFileExW(state_->name, win32::widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void TempFile::keep() { state_->kept = true; }

void binary_standard_output() { _setmode(_fileno(stdout), _O_BINARY); }

// _isatty holds for every character device (NUL, a serial port): only a console is one.
bool standard_output_is_terminal() {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace runtime::os

namespace runtime {

// Console control events end the program through the window's close instead.
struct EndingSignalsHeld::State {};
EndingSignalsHeld::EndingSignalsHeld() = default;
EndingSignalsHeld::~EndingSignalsHeld() = default;
void EndingSignalsHeld::keep() {}
bool ending_signal_pending() { return false; }

}  // namespace runtime
