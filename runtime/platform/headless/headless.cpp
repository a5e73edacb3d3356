// Headless backend: virtual clock and scripted events.
#include "runtime/platform/headless/headless.h"

#include <algorithm>
#include <cmath>

namespace runtime {

// A display with no rate refreshes at 60 Hz here, the rate the runtime paces it at.
Time HeadlessPlatform::frame_period() const {
  // A rate of 1 Hz or less counts as none, which also keeps a zero out of the division.
  return Time(static_cast<long long>(std::llround(1e9 / (hz_ > 1.0 ? hz_ : 60.0))));
}

void HeadlessPlatform::push(const Event& e, std::optional<Time> at) {
  const Time t = at.value_or(now_);
  // The first event later than `t` marks the place, so an event pushed for a time already in the
  // script lands behind its equals.
  auto pos = std::upper_bound(script_.begin(), script_.end(), t,
                              [](Time value, const Scripted& s) { return value < s.at; });
  script_.insert(pos, Scripted{t, e});
}

void HeadlessPlatform::push_key(int vk, std::optional<Time> at) {
  Event e;
  e.kind = Event::Kind::KeyDown;
  e.key = vk;
  push(e, at);
}

void HeadlessPlatform::push_mouse(float x, float y, std::optional<Time> at) {
  Event e;
  e.kind = Event::Kind::MouseMove;
  e.x = x;
  e.y = y;
  push(e, at);
}

void HeadlessPlatform::resize(int width, int height, std::optional<Time> at) {
  Event e;
  e.kind = Event::Kind::Resize;
  e.width = width;
  e.height = height;
  push(e, at);
}

void HeadlessPlatform::change_display(const DisplayMode& mode, double scale, std::optional<Time> at,
                                      Orientation orientation) {
  Event e;
  e.kind = Event::Kind::DisplayChanged;
  // The event carries the new mode; the screen's own size and rate stay as they are until poll()
  // hands it out.
  e.display = {0, display_name, native_, mode, "", scale, orientation};
  push(e, at);
}

void HeadlessPlatform::lose_display(std::optional<Time> at) {
  Event e;
  e.kind = Event::Kind::DisplayLost;
  e.display = {0, display_name, native_, {width_, height_, hz_}, "", 1};
  push(e, at);
}

bool HeadlessPlatform::poll(Event& out) {
  // The script is sorted by time, so if its front is not yet due, nothing is.
  if (script_.empty() || script_.front().at > now_) return false;
  out = script_.front().event;
  script_.pop_front();
  if (out.kind == Event::Kind::Resize) {
    width_ = out.width;
    height_ = out.height;
  }
  if (out.kind == Event::Kind::DisplayChanged) {
    width_ = out.display.desktop.width;
    height_ = out.display.desktop.height;
    hz_ = out.display.desktop.refresh_hz;
  }
  return true;
}

bool HeadlessPlatform::wait(std::optional<Time> until) {
  if (!script_.empty() && script_.front().at <= now_) return true;
  if (!until && script_.empty()) {
    // With no deadline and no event, only a limit still ahead can move the clock; otherwise the
    // wait could never end, and false says so.
    if (!wait_limit_ || *wait_limit_ <= now_) return false;
    now_ = *wait_limit_;
    return true;
  }
  Time next = until.value_or(script_.empty() ? now_ : script_.front().at);
  if (!script_.empty()) next = std::min(next, script_.front().at);
  if (wait_limit_) next = std::min(next, *wait_limit_);
  // A deadline or limit already past leaves the clock where it is: it never runs backwards.
  now_ = std::max(now_, next);
  return true;
}

void HeadlessPlatform::sleep_until(Time t) { now_ = std::max(now_, t); }

bool HeadlessPlatform::present(const Frame& frame, const std::vector<Rect>& changed) {
  // Failed presents use up a number too, so `index` can run ahead of `frames_`.
  const long index = presents_++;
  if (index >= fail_from_ && index < fail_to_) return false;
  if (vsync_ == Vsync::Waits && index >= waits_from_) {
    const Time period = wait_period_ > Time(0) ? wait_period_ : frame_period();
    const Time phase = period / 3;
    // Rounds up to the next refresh. With a 15 ms period the phase is 5 ms: a present at 12 ms
    // returns at 20 ms, and one at exactly 20 ms does not wait.
    now_ = ((now_ - phase + period - Time(1)) / period) * period + phase;  // next refresh
  }
  last_changed_ = changed;
  if (on_present) on_present(frame, frames_);
  ++frames_;
  return true;
}

}  // namespace runtime
