// Event loop and timers; the frame pacer beside it keeps the frame clock.
#include "runtime/runtime.h"

#include <algorithm>

#include "base/keys.h"
#include "runtime/display_lines.h"

namespace runtime {

Runtime::Runtime(Platform& platform, TextService& text, std::string decimal_separator)
    : platform_(platform),
      text_(text),
      decimal_separator_(std::move(decimal_separator)),
      compositor_(text),
      pacer_(platform.refresh_hz()) {}

void Runtime::End() { throw EndProgram{}; }

void Runtime::tell_not_shown() {
  if (!not_shown_untold_) return;
  not_shown_untold_ = false;
  if (on_warning) on_warning("a frame could not be shown (the display backend failed to draw it)");
}

// A quarter of a megabyte is kept for what runs above the deepest level: a handler's own work,
// a present, the text service.
int Runtime::nesting_limit(std::optional<std::size_t> stack_left) {
  constexpr std::size_t kReserve = 256 * 1024;
  if (!stack_left) return kMaxNesting;
  if (*stack_left <= kReserve + kStackPerNesting) return 1;
  return static_cast<int>(
      std::min<std::size_t>(kMaxNesting, (*stack_left - kReserve) / kStackPerNesting));
}

// The frame shows the drawing from the form's own pixels, which the program may have changed
// since the last frame: composed once more, without showing it, frame() is the form as the
// program left it rather than a mix of the two.
void Runtime::finish() {
  tell_not_shown();
  ended_ = true;
  compositor_.compose(program_->form(), frame_);
}

void Runtime::sync_screen() {
  Form& form = program_->form();
  const int w = platform_.width();
  const int h = platform_.height();
  Screen.Width = static_cast<float>(w * kTwipsPerPixel);
  Screen.Height = static_cast<float>(h * kTwipsPerPixel);
  form.Width = Screen.Width;
  form.Height = Screen.Height;
  if (form.surface().width() != w || form.surface().height() != h) form.surface().resize(w, h);
}

void Runtime::apply_cursor() {
  const int pointer = program_->form().MousePointer;
  if (applied_pointer_ == pointer) return;
  applied_pointer_ = pointer;
  platform_.set_cursor(pointer == 2 ? Cursor::Crosshair : Cursor::Arrow);
}

void Runtime::start(FormProgram& program) {
  program_ = &program;
  ended_ = false;
  status_ = 0;
  sync_screen();
  timers_.clear();
  for (Timer* t : program.form().timers()) timers_.push_back(TimerState{t});
  pacer_.start(platform_.now());
  try {
    program.Form_Load();
    platform_.set_title(program.form().Caption);
    apply_cursor();
    service_timers();
    show_frame();
  } catch (const EndProgram&) {
    finish();
  }
}

int Runtime::run(FormProgram& program) {
  start(program);
  while (true) {
    const Step s = step();
    if (s == Step::Ended || s == Step::Idle) break;
  }
  // The reports on the last frames are still on their way.
  platform_.settle_presentations();
  collect_presentations();
  return status_;
}

FrameReport Runtime::frame_report() const { return pacer_.report(platform_.refresh_hz()); }

void Runtime::collect_presentations() {
  Presentation p;
  while (platform_.take_presentation(p)) pacer_.presentation(p);
}

Runtime::Step Runtime::step() {
  if (ended_) return Step::Ended;
  try {
    pump_events();
    service_timers();
    const auto& changed = compositor_.compose(program_->form(), frame_);
    if (!changed.empty()) {
      present(changed);
      frame_done();
      return Step::Presented;
    }
    frame_done();
    if (ticked_) {
      // A tick that changed nothing (a ramp holding its bound) still has a frame of its own, as
      // every tick does: the next tick shows a frame later, on every backend alike. It starts
      // no animation frame.
      ticked_ = false;
      platform_.sleep_until(pacer_.next_frame());
      pacer_.idle_frame(platform_.now());
      return Step::Waited;
    }
    const std::optional<Time> timer = next_timer_time();
    const std::optional<Time> control = control_ ? control_->next_time() : std::nullopt;
    if (!timer && !control) return platform_.wait(std::nullopt) ? Step::Waited : Step::Idle;
    // Timers tick on frames; a control channel's work is due at its own time.
    Time until = timer ? std::max(*timer, pacer_.next_frame()) : *control;
    if (control) until = std::min(until, *control);
    platform_.wait(until);
    // A frame went by with nothing to show: the next one starts a frame later, so a timer
    // whose ticks change nothing still ticks only once per frame. Without a timer nothing is
    // paced by it, and a control channel's answer that woke the loop leaves the clock alone:
    // keys sent right after it still make the next refresh.
    if (timer && platform_.now() >= pacer_.next_frame()) pacer_.idle_frame(platform_.now());
    return Step::Waited;
  } catch (const EndProgram&) {
    finish();
    return Step::Ended;
  }
}

// Shows the frame at the next frame time; the pacer judges how the present went.
void Runtime::present(const std::vector<Rect>& changed) {
  PresentTimes p;
  p.animation = nesting_ > 0 || ticked_;
  ticked_ = false;
  platform_.sleep_until(pacer_.next_frame());
  p.before = platform_.now();
  p.shown = platform_.present(frame_, changed);
  p.after = platform_.now();
  p.claims_wait = platform_.paces_presents();
  p.shown_at = platform_.shown_at();
  pacer_.presented(p);
  if (!p.shown) {
    // Told after the events that came with the failure, which may end the run with a line of
    // their own (a lost connection).
    if (!warned_not_shown_) not_shown_untold_ = true;
    warned_not_shown_ = true;
    return;
  }
  // Reports that came with the present (Wayland's presentation feedback) are taken at once.
  collect_presentations();
}

void Runtime::frame_done() {
  if (control_) control_->frame_done();
}

void Runtime::press_key(int vk) {
  Event e;
  e.kind = Event::Kind::KeyDown;
  e.key = vk;
  dispatch(e);
}

void Runtime::DoEvents() {
  struct Nested {
    int& depth;
    explicit Nested(int& d) : depth(d) { ++depth; }
    ~Nested() { --depth; }
  } guard(nesting_);
  pump_events();
  service_timers();
  show_frame();
}

void Runtime::show_frame() {
  const auto& changed = compositor_.compose(program_->form(), frame_);
  if (!changed.empty()) {
    present(changed);
    frame_done();
    return;
  }
  frame_done();
  // Nothing new to show, but a DoEvents still lasts one frame: animations stay paced.
  platform_.sleep_until(pacer_.next_frame());
  pacer_.idle_frame(platform_.now());
}

void Runtime::pump_events() {
  collect_presentations();
  Event e;
  while (platform_.poll(e)) dispatch(e);
  tell_not_shown();
  if (control_) control_->serve();
}

void Runtime::dispatch(const Event& e) {
  switch (e.kind) {
    case Event::Kind::KeyDown: {
      if (nesting_ >= max_nesting_ && e.key != vk::Escape) break;
      std::int16_t code = static_cast<std::int16_t>(e.key);
      const std::int16_t shift = static_cast<std::int16_t>((e.shift ? 1 : 0) | (e.ctrl ? 2 : 0));
      program_->Form_KeyDown(code, shift);
      break;
    }
    case Event::Kind::MouseMove:
      program_->Form_MouseMove(0, 0, e.x, e.y);
      break;
    case Event::Kind::Close:
      End();
    case Event::Kind::Resize:
      sync_screen();
      compositor_.invalidate();
      if (on_screen_changed) on_screen_changed();
      break;
    case Event::Kind::DisplayChanged:
      display_changed(e.display);
      if (on_screen_changed) on_screen_changed();
      break;
    case Event::Kind::DisplayLost:
      // A window left on no display shows nothing, and moving to another display uninvited
      // would put the test on a panel nobody chose: the run ends as failed.
      status_ = 1;
      if (on_display) on_display(display_lost_line(e.display));
      End();
    case Event::Kind::ConnectionLost:
      // Nothing can be shown any more, so no test can go on; the one line says why, and a frame
      // that failed on the way is part of it rather than a warning of its own.
      status_ = 1;
      not_shown_untold_ = false;
      if (on_display) on_display(e.message);
      End();
    case Event::Kind::FullScreenRefused:
    case Event::Kind::FullScreenLost:
    case Event::Kind::FullScreenBack:
      // The compositor's or window manager's decision stands: asking again would fight a rule
      // the user set. The window is drawn at whatever size it has (a Resize comes with it).
      if (on_display) on_display(full_screen_line(e));
      break;
  }
  apply_cursor();
}

// The program keeps its state; what it reads from the screen it reads anew, the frame clock
// takes the new refresh (the default rate where the display now reports none), and presents are
// trusted again only once they are timed again.
void Runtime::display_changed(const DisplayInfo& d) {
  pacer_.refresh_changed(platform_.refresh_hz(), platform_.now());
  if (on_display) on_display(display_changed_line(d, paced_hz()));
  sync_screen();
  compositor_.invalidate();
}

void Runtime::service_timers() {
  const Time now = platform_.now();
  for (TimerState& ts : timers_) {
    Timer& t = *ts.timer;
    if (!t.Enabled) {
      ts.armed = false;
      continue;
    }
    const Time interval = std::chrono::milliseconds(std::max(1, t.Interval));
    if (!ts.armed) {
      // Enabling a timer starts a new interval.
      ts.armed = true;
      ts.due = now + interval;
      continue;
    }
    if (ts.running || now < ts.due) continue;
    // At most one tick per frame: missed ticks are dropped, never caught up in a burst.
    ts.due += interval;
    if (ts.due <= now) ts.due = now + interval;
    struct Running {
      bool& flag;
      explicit Running(bool& f) : flag(f) { flag = true; }
      ~Running() { flag = false; }
    } guard(ts.running);
    ticked_ = true;
    if (t.handler) t.handler();
  }
}

std::optional<Time> Runtime::next_timer_time() const {
  std::optional<Time> next;
  for (const TimerState& ts : timers_) {
    if (!ts.timer->Enabled) continue;
    const Time t = ts.armed ? ts.due : platform_.now();
    if (!next || t < *next) next = t;
  }
  return next;
}

}  // namespace runtime
