// Serving control commands: each waits its turn, keys go through the runtime as typed keys do
// (so keys sent during a blocking sweep are handled inside its steps), and shown and snapshot
// wait for the frame that holds everything handled before them.
#include "app/control_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <variant>

#include "app/scale_check.h"
#include "runtime/system/output_file.h"

namespace app {
namespace {

constexpr const char* kOutOfMemory = "error out of memory";

// A visitor made of one lambda per alternative.
template <typename... Handler>
struct Handlers : Handler... {
  using Handler::operator()...;
};
template <typename... Handler>
Handlers(Handler...) -> Handlers<Handler...>;

}  // namespace

using runtime::EndProgram;
using runtime::PresentedFrame;
using runtime::Runtime;
using runtime::Time;

void ControlInbox::add(std::string_view bytes) {
  bool whole_line = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return closed_ || lines_.size() < kMaxWaiting; });
    if (closed_) return;
    const std::size_t before = lines_.size();
    splitter_.feed(bytes, lines_);
    whole_line = lines_.size() > before;
  }
  if (whole_line && wake_) wake_();
}

void ControlInbox::close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

void ControlInbox::end() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    splitter_.finish(lines_);
    ended_ = true;
  }
  if (wake_) wake_();
}

bool ControlInbox::has_lines() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !lines_.empty();
}

bool ControlInbox::take(std::vector<LineSplitter::Line>& out, std::size_t most) {
  bool all = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = std::min(most, lines_.size());
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(lines_[i]));
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
    all = ended_ && lines_.empty();
  }
  room_.notify_all();
  return all;
}

ControlChannel::ControlChannel(Runtime& rt, ControlInbox& inbox, const ReportsState* program,
                               int display, std::function<bool(const std::string&)> write_line,
                               std::function<void(const std::string&)> warn)
    : rt_(rt),
      inbox_(inbox),
      program_(program),
      display_(display),
      write_line_(std::move(write_line)),
      warn_(std::move(warn)) {}

ControlChannel::~ControlChannel() {
  if (writer_.joinable()) writer_.join();
}

void ControlChannel::start_writing(const runtime::Frame& frame, const std::string& path) {
  {
    const std::lock_guard<std::mutex> lock(writing_.mutex);
    writing_.done = false;
    writing_.answer.reset();
  }
  runtime::Platform& platform = rt_.platform();
  // The image is the frame; where the display does not show it one to one over all its pixels,
  // the answer says how the screen differs.
  const auto warning = scale_warning(platform);
  const std::string note = warning ? ", not the screen: " + *warning : "";
  writer_ = std::thread([this, &platform, &memory = *memory_, copy = runtime::Frame(frame), path,
                         note] {
    // Memory that runs out here fails this snapshot only; the answer that says so is made on
    // the program thread, as nothing more can be had here.
    std::optional<std::string> answer;
    try {
      std::string error;
      const bool ok = write_png(copy, path, error, memory);
      answer = ok ? "ok " + path + note : "error " + error;
    } catch (const std::bad_alloc&) {
      answer.reset();
    }
    {
      const std::lock_guard<std::mutex> lock(writing_.mutex);
      writing_.done = true;
      writing_.answer = std::move(answer);
    }
    platform.wake();
  });
}

std::optional<std::string> ControlChannel::written() {
  {
    const std::lock_guard<std::mutex> lock(writing_.mutex);
    if (!writing_.done) return std::nullopt;
  }
  writer_.join();
  if (!writing_.answer) return std::string(kOutOfMemory);
  return std::move(writing_.answer);
}

void ControlChannel::take_lines() {
  // Taken as they are served, so that what waits stays in the inbox, which holds the rig up.
  if (input_ended_ || queue_.size() >= 2 * kMaxPerTurn) return;
  std::vector<LineSplitter::Line> lines;
  input_ended_ = inbox_.take(lines, 2 * kMaxPerTurn - queue_.size());
  for (const auto& line : lines) {
    Pending p;
    p.id = ++received_;
    p.command = parse_control_line(line);
    queue_.push_back(std::move(p));
  }
}

void ControlChannel::answer_first(const std::string& text) {
  answered_ = queue_.front().id;
  queue_.pop_front();
  if (output_lost_) return;
  if (!write_line_(text)) {
    // The rig went away; the program stays on its display until Esc, as with no channel.
    output_lost_ = true;
    if (warn_) warn_("--control: standard output cannot be written; answers stop");
  }
}

void ControlChannel::serve() {
  const Time start = rt_.platform().now();
  const Time budget = rt_.frame_period() / 4;
  for (int handled = 0;; ++handled) {
    if (queue_.empty()) take_lines();
    if (queue_.empty()) break;
    if (handled >= kMaxPerTurn || rt_.platform().now() - start >= budget) {
      behind_ = true;
      return;
    }
    if (!advance()) break;
  }
  behind_ = false;
}

// One handler for each kind of command: a kind without one does not compile.
bool ControlChannel::advance() {
  Pending& p = queue_.front();
  return std::visit(
      Handlers{
          [&](const BadLine& bad) {
            answer_first("error " + bad.reason);
            return true;
          },
          [&](const KeysCommand&) { return advance_keys(p); },
          [&](const StateCommand&) {
            answer_first(state_answer());
            return true;
          },
          [&](const QuitCommand&) -> bool {
            answer_first("ok");
            rt_.End();
          },
          [&](const ShownCommand&) { return advance_shown(p); },
          [&](const SnapshotCommand& snapshot) { return advance_snapshot(p, snapshot); },
      },
      p.command);
}

bool ControlChannel::advance_shown(Pending& p) {
  if (!p.armed) {
    p.armed = true;  // frame_done() tells which frame and when
    return false;
  }
  if (!p.due || rt_.platform().now() < *p.due) return false;
  if (rt_.reports_presentations()) {
    // The display's own report on the frame, when it has come; after a few periods without
    // one (a frame the compositor dropped and nothing since) the estimate answers.
    if (const auto at = rt_.reported_shown(p.frame.number)) {
      runtime::PresentedFrame reported = p.frame;
      reported.shown = *at;
      reported.by_display = true;
      reported.reported = true;
      answer_first(shown_answer(reported));
      return true;
    }
    if (rt_.platform().now() < *p.due + 4 * rt_.frame_period()) return false;
  }
  answer_first(shown_answer(p.frame));
  return true;
}

bool ControlChannel::advance_snapshot(Pending& p, const SnapshotCommand& snapshot) {
  if (!p.armed) {
    // A target that cannot take the image is refused before anything waits for a frame.
    const std::string problem = runtime::check_output_file(snapshot.path);
    if (!problem.empty()) {
      answer_first("error " + problem);
      return true;
    }
    p.armed = true;
    return false;
  }
  if (!p.due) return false;  // the frame is not composed yet
  std::optional<std::string> answer = written();
  if (!answer) return false;
  answer_first(*answer);
  return true;
}

bool ControlChannel::advance_keys(Pending& p) {
  const auto& steps = std::get<KeysCommand>(p.command).steps;
  if (p.next >= steps.size()) {
    answer_first("ok");
    return true;
  }
  const KeyStep step = steps[p.next];
  if (step.kind == KeyStep::Kind::Wait) {
    const Time now = rt_.platform().now();
    if (!p.wait_until) p.wait_until = now + std::chrono::milliseconds(step.wait_ms);
    if (now < *p.wait_until) return false;
    p.wait_until.reset();
    ++p.next;
    return true;
  }
  // Moved on first: a key whose handler runs frames of its own (a blocking sweep) serves the
  // channel from inside them, and the next step is then taken there, as a typed key would be.
  ++p.next;
  const long id = p.id;
  try {
    rt_.press_key(step.vk);
  } catch (const EndProgram&) {
    // Esc: the keys are handled and the program ends; the rig still gets its answer.
    if (answered_ < id && !queue_.empty() && queue_.front().id == id) answer_first("ok");
    throw;
  }
  return true;
}

void ControlChannel::frame_done() {
  if (queue_.empty()) return;
  Pending& p = queue_.front();
  if (!p.armed) return;
  if (std::holds_alternative<ShownCommand>(p.command)) {
    if (p.due) return;
    p.frame = rt_.last_presented();
    p.due = p.frame.shown;
    // Where the display reports on frames, the answer waits for the report, served by the loop.
    if (!rt_.reports_presentations() && rt_.platform().now() >= *p.due) {
      answer_first(shown_answer(p.frame));
      behind_ = true;  // what follows is served at once, not when the next input comes
    }
    return;
  }
  if (const auto* snapshot = std::get_if<SnapshotCommand>(&p.command)) {
    if (p.due) return;
    p.due = rt_.platform().now();  // marks the writer started
    try {
      start_writing(rt_.frame(), snapshot->path);
    } catch (const std::system_error& e) {
      answer_first(std::string("error cannot start writing the image: ") + e.what());
      behind_ = true;
    } catch (const std::bad_alloc&) {
      // No room for the frame's copy: this snapshot fails, the program runs on.
      answer_first(kOutOfMemory);
      behind_ = true;
    }
  }
}

std::optional<Time> ControlChannel::next_time() const {
  // Work ready to go on is served at once, and so are lines waiting in the inbox behind an
  // empty queue: the reader that left them may be held up by a full inbox, and then nothing
  // else would wake the loop for them.
  if (behind_) return rt_.platform().now();
  if (queue_.empty()) {
    if (!input_ended_ && inbox_.has_lines()) return rt_.platform().now();
    return std::nullopt;
  }
  const Pending& p = queue_.front();
  if (p.wait_until) return p.wait_until;
  // A snapshot being written: the writer wakes the loop when done; a frame later the loop looks
  // anyway, for a platform that cannot be woken (the headless one).
  if (p.due && std::holds_alternative<SnapshotCommand>(p.command)) {
    return rt_.platform().now() + rt_.frame_period();
  }
  // A frame whose report has not come yet is looked for again a quarter of a period later.
  if (p.due && std::holds_alternative<ShownCommand>(p.command) && rt_.reports_presentations()) {
    return std::max(*p.due, rt_.platform().now() + rt_.frame_period() / 4);
  }
  if (p.due) return p.due;
  return std::nullopt;
}

std::string ControlChannel::shown_answer(const PresentedFrame& frame) const {
  char text[96];
  std::snprintf(text, sizeof text, "ok shown=%.6f frame=%ld source=%s",
                std::chrono::duration<double>(frame.shown).count(), frame.number,
                frame.reported     ? "presentation"
                : frame.by_display ? "display"
                                   : "clock");
  return text;
}

std::string ControlChannel::state_answer() const {
  if (program_ == nullptr) return "error this program cannot report its state";
  const WindowPlace place{rt_.platform().width(),
                          rt_.platform().height(),
                          rt_.platform().full_screen(),
                          display_,
                          rt_.paced_hz(),
                          rt_.platform().refresh_hz() > 1.0,
                          rt_.display_paces(),
                          shown_on_display(rt_.platform()),
                          rt_.platform().keeps_awake()};
  return "ok " + format_state_json(program_->program_state(), place);
}

}  // namespace app
