// The --control channel: lines a reader thread hands over, parsed into commands and answered
// one line each, in order, between frames of the one program thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/control_command.h"
#include "app/png.h"
#include "app/program_state.h"
#include "app/state_json.h"
#include "runtime/control.h"
#include "runtime/runtime.h"

namespace app {

// Where the reader thread leaves what it read; the program thread takes whole lines from it.
// `wake` is called, on the reader's thread, whenever something has come.
class ControlInbox {
 public:
  // Lines waiting at most; beyond them the reader waits, so a rig that sends faster than the
  // program takes is held up by its pipe instead of filling the program's memory.
  static constexpr std::size_t kMaxWaiting = 4096;

  explicit ControlInbox(std::function<void()> wake) : wake_(std::move(wake)) {}
  void add(std::string_view bytes);  // reader thread
  void end();                        // reader thread: end of input or a read error
  // Moves up to `most` complete lines into `out`; true once the input has ended and all of it
  // was taken.
  bool take(std::vector<LineSplitter::Line>& out, std::size_t most);
  // Whether whole lines wait to be taken.
  bool has_lines();
  // Lets a reader waiting in add() go; nothing more is kept. Called before the reader stops.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  bool closed_ = false;
  LineSplitter splitter_;
  std::vector<LineSplitter::Line> lines_;
  bool ended_ = false;
  std::function<void()> wake_;
};

class ControlChannel final : public runtime::ControlHooks {
 public:
  // `write_line` writes one answer with its line end and flushes it; false when it could not.
  // `program` may be null for a program that cannot report its state.
  ControlChannel(runtime::Runtime& rt, ControlInbox& inbox, const ReportsState* program,
                 int display, std::function<bool(const std::string&)> write_line,
                 std::function<void(const std::string&)> warn);

  ~ControlChannel() override;
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // Where snapshots' encoders take their memory: the heap, or a test's memory that runs out.
  void encode_with(EncoderMemory& memory) { memory_ = &memory; }

  void serve() override;
  void frame_done() override;
  std::optional<runtime::Time> next_time() const override;

  // Nothing received is left unanswered.
  bool settled() const { return queue_.empty(); }
  // The input has ended and every line of it was taken.
  bool input_ended() const { return input_ended_; }

  // At most this many commands are handled in one turn of the loop, and for at most a quarter
  // of a frame, so that a flood of lines never holds a frame back.
  static constexpr int kMaxPerTurn = 256;

 private:
  struct Pending {
    long id = 0;
    ControlCommand command;
    std::size_t next = 0;                     // keys: the next step
    std::optional<runtime::Time> wait_until;  // keys: the end of the pause that runs
    bool armed = false;                       // shown, snapshot: waiting for the frame
    std::optional<runtime::Time> due;         // shown: when its frame is on the display
    runtime::PresentedFrame frame;            // shown: that frame
  };
  void take_lines();  // from the inbox, as many as the queue has room for
  // Moves the first command on; false when it has to wait (for the frame, a time, a pause).
  bool advance();
  bool advance_keys(Pending& p);
  bool advance_shown(Pending& p);
  bool advance_snapshot(Pending& p, const SnapshotCommand& snapshot);
  void answer_first(const std::string& text);
  // The snapshot's PNG is made and written on a thread of its own, from a copy of the frame, so
  // that the frames after it are not held up; its answer waits for it.
  void start_writing(const runtime::Frame& frame, const std::string& path);
  std::optional<std::string> written();  // the answer, once the writer is done
  std::string shown_answer(const runtime::PresentedFrame& frame) const;
  std::string state_answer() const;

  runtime::Runtime& rt_;
  ControlInbox& inbox_;
  const ReportsState* program_;
  int display_;
  std::function<bool(const std::string&)> write_line_;
  std::function<void(const std::string&)> warn_;
  EncoderMemory* memory_ = &heap_memory();
  std::deque<Pending> queue_;
  long received_ = 0;    // ids given so far
  long answered_ = 0;    // the last id answered; answers go in id order
  bool behind_ = false;  // a turn ended with commands ready to go on
  bool input_ended_ = false;
  bool output_lost_ = false;
  struct Writing {
    std::mutex mutex;
    bool done = false;
    std::optional<std::string> answer;  // none when memory ran out
  };
  Writing writing_;
  std::thread writer_;
};

}  // namespace app
