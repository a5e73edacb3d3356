// Event loop, timers and frame pacing.
#include "runtime/runtime.h"

#include <algorithm>
#include <cmath>

#include "base/keys.h"
#include "runtime/display_lines.h"

namespace runtime {

namespace {

// The frame clock's period for a display refreshing at `hz`; one that reports no rate is paced
// at the default rate, and says so.
Time period_for(double hz) { return Time(std::llround(1e9 / (hz > 1.0 ? hz : kDefaultHz))); }

}  // namespace

Runtime::Runtime(Platform& platform, TextService& text, std::string decimal_separator)
    : platform_(platform),
      text_(text),
      decimal_separator_(std::move(decimal_separator)),
      compositor_(text),
      period_(period_for(platform.refresh_hz())),
      timing_(period_),
      presented_timing_(period_) {}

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
  next_frame_ = platform_.now();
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

FrameReport Runtime::frame_report() const {
  if (!presentations_seen_) return timing_.report(platform_.refresh_hz());
  const double hz = presented_refresh_.count() > 0
                        ? 1e9 / static_cast<double>(presented_refresh_.count())
                        : platform_.refresh_hz();
  FrameReport r = presented_timing_.report(hz);
  r.source = FrameReport::RefreshSource::Compositor;
  // Frames the backend failed to show never reached the display to be reported on.
  r.not_shown += timing_.report(platform_.refresh_hz()).not_shown;
  return r;
}

// A shown frame whose report says when it reached the screen is timed at that moment; one the
// display dropped for a later one is a step never shown.
void Runtime::collect_presentations() {
  Presentation p;
  while (platform_.take_presentation(p)) {
    presentations_seen_ = true;
    const bool animation = shown_animation_[p.frame % shown_animation_.size()];
    if (p.shown) {
      if (p.refresh.count() > 0) presented_refresh_ = p.refresh;
      presented_timing_.shown(p.at, animation, true);
      if (static_cast<long>(p.frame) + 1 > last_reported_number_) {
        last_reported_number_ = static_cast<long>(p.frame) + 1;
        last_reported_at_ = p.at;
      }
    } else {
      presented_timing_.not_shown(animation);
    }
  }
}

std::optional<Time> Runtime::reported_shown(long number) const {
  if (number > last_reported_number_) return std::nullopt;
  return last_reported_at_;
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
      platform_.sleep_until(next_frame_);
      next_frame_ = std::max(next_frame_ + period_, platform_.now());
      timing_.idle();
      return Step::Waited;
    }
    const std::optional<Time> timer = next_timer_time();
    const std::optional<Time> control = control_ ? control_->next_time() : std::nullopt;
    if (!timer && !control) return platform_.wait(std::nullopt) ? Step::Waited : Step::Idle;
    // Timers tick on frames; a control channel's work is due at its own time.
    Time until = timer ? std::max(*timer, next_frame_) : *control;
    if (control) until = std::min(until, *control);
    platform_.wait(until);
    // A frame went by with nothing to show: the next one starts a frame later, so a timer
    // whose ticks change nothing still ticks only once per frame. Without a timer nothing is
    // paced by it, and a control channel's answer that woke the loop leaves the clock alone:
    // keys sent right after it still make the next refresh.
    if (timer && platform_.now() >= next_frame_) {
      next_frame_ = std::max(next_frame_ + period_, platform_.now());
      timing_.idle();
    }
    return Step::Waited;
  } catch (const EndProgram&) {
    finish();
    return Step::Ended;
  }
}

// Shows the frame at the next frame time. A backend that claims its presents wait for the
// display is timed, not believed. A present waited when it took an eighth of a period or more
// and returned at least seven eighths of a period after the last frame shown; then the clock
// wakes the next one half a period after this refresh, early enough to make the next refresh
// and late enough that a present which stops waiting still shows no two frames in one refresh.
// Any other present leaves the pace to the frame clock, from the first frame on. Presents that
// waited several times in a row, each on one of the display's refreshes, count as paced by the
// display.
void Runtime::present(const std::vector<Rect>& changed) {
  constexpr int kTrustAfter = 8;
  const bool animation = nesting_ > 0 || ticked_;
  ticked_ = false;
  platform_.sleep_until(next_frame_);
  const Time before = platform_.now();
  const bool shown = platform_.present(frame_, changed);
  const Time now = platform_.now();
  const bool waited = shown && platform_.paces_presents() && (now - before) * 8 >= period_ &&
                      (!last_shown_ || (now - *last_shown_) * 8 >= period_ * 7);
  // Waits for something that is not this display's refresh (an emulation sleeping whole
  // milliseconds, a display that changed its rate under the driver) drift off the display's
  // refresh times: such a streak starts again, and so never earns trust.
  if (waited && waits_seen_ > 0 && !on_refresh(now - streak_start_)) {
    waits_seen_ = 0;
    display_paces_ = false;
  }
  if (waited) {
    if (waits_seen_ == 0) streak_start_ = now;
    display_paces_ = ++waits_seen_ >= kTrustAfter;
    next_frame_ = now + (period_ + Time(1)) / 2;
  } else {
    waits_seen_ = 0;
    display_paces_ = false;
    // After a late frame the clock keeps its cadence, but never by showing the next frame
    // within half a period of this one: that would leave this step no refresh of its own.
    next_frame_ = std::max(next_frame_ + period_, now + (period_ + Time(1)) / 2);
  }
  if (!shown) {
    timing_.not_shown(animation);
    // Told after the events that came with the failure, which may end the run with a line of
    // their own (a lost connection).
    if (!warned_not_shown_) not_shown_untold_ = true;
    warned_not_shown_ = true;
    return;
  }
  last_shown_ = now;
  // The display's own time of the frame where the backend has it (a page flip's), else when
  // present returned; reports that come later (Wayland's presentation feedback) are collected.
  timing_.shown(platform_.shown_at().value_or(now), animation, display_paces_);
  shown_animation_[shown_count_++ % shown_animation_.size()] = animation;
  collect_presentations();
  // A present that waited returned at the refresh that shows it; otherwise the frame reaches
  // the display at its next refresh, which the frame clock puts at its next tick.
  last_presented_.number += 1;
  last_presented_.by_display = waited || platform_.shown_at().has_value();
  last_presented_.shown = platform_.shown_at().value_or(waited ? now : std::max(now, next_frame_));
}

// Whether `elapsed` since a refresh lands within a quarter period of a later one.
bool Runtime::on_refresh(Time elapsed) const {
  const long long refreshes =
      std::llround(static_cast<double>(elapsed.count()) / static_cast<double>(period_.count()));
  const Time off = elapsed - refreshes * period_;
  return refreshes >= 1 && (off < Time(0) ? -off : off) * 4 <= period_;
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
  platform_.sleep_until(next_frame_);
  next_frame_ = std::max(next_frame_ + period_, platform_.now());
  timing_.idle();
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
  const Time period = period_for(platform_.refresh_hz());
  if (period != period_) {
    period_ = period;
    timing_.set_period(period_);
    presented_timing_.set_period(period_);
    waits_seen_ = 0;
    display_paces_ = false;
    next_frame_ = std::min(next_frame_, platform_.now() + period_);
  }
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
