// Standard input on Windows: a thread blocks in ReadFile on the inherited handle (a pipe, a
// file or the console). The destructor cancels that read and waits a moment; a read that cannot
// be cancelled leaves the thread to end with the process, holding only its own share of the
// state and calling nothing any more.
#include <mutex>

#include "runtime/system/standard_input.h"
#include "runtime/system/win32_api.h"

namespace runtime {

struct StandardInputReader::State {
  std::mutex mutex;  // held while a callback runs, and to stop
  bool stopped = false;
  std::function<void(std::string_view)> on_bytes;
  std::function<void()> on_end;
  std::shared_ptr<State> kept_by_thread;  // handed to the thread as it starts
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI read_until_stopped(LPVOID arg) {
  const std::shared_ptr<StandardInputReader::State> s =
      std::move(static_cast<StandardInputReader::State*>(arg)->kept_by_thread);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  while (input != nullptr && input != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    const std::lock_guard<std::mutex> lock(s->mutex);
    if (s->stopped) return 0;
    s->on_bytes(std::string_view(buffer, n));
  }
  const std::lock_guard<std::mutex> lock(s->mutex);
  if (!s->stopped) s->on_end();
  return 0;
}

}  // namespace

StandardInputReader::StandardInputReader(std::function<void(std::string_view)> on_bytes,
                                         std::function<void()> on_end)
    : state_(std::make_shared<State>()) {
  state_->on_bytes = std::move(on_bytes);
  state_->on_end = std::move(on_end);
  state_->kept_by_thread = state_;
  state_->thread = CreateThread(nullptr, 0, read_until_stopped, state_.get(), 0, nullptr);
  if (state_->thread == nullptr) {
    state_->kept_by_thread.reset();
    state_->on_end();  // no thread: the channel has no input, the program runs on
  }
}

StandardInputReader::~StandardInputReader() {
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopped = true;
  }
  if (state_->thread == nullptr) return;
  CancelSynchronousIo(state_->thread);
  WaitForSingleObject(state_->thread, 1000);
  CloseHandle(state_->thread);
}

void keep_running_on_broken_pipe() {}

}  // namespace runtime
