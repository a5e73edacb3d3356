// Frame pacing: the frame clock, the trust in presents that claim to wait for the display, and
// the record of the frames shown.
#include "runtime/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/display_lines.h"

namespace runtime {

Time period_for(double hz) { return Time(std::llround(1e9 / (hz > 1.0 ? hz : kDefaultHz))); }

FramePacer::FramePacer(double display_hz)
    : period_(period_for(display_hz)), timing_(period_), presented_timing_(period_) {}

void FramePacer::idle_frame(Time now) {
  next_frame_ = std::max(next_frame_ + period_, now);
  timing_.idle();
}

// A backend that claims its presents wait for the display is timed, not believed. A present
// waited when it took an eighth of a period or more and returned at least seven eighths of a
// period after the last frame shown; then the clock wakes the next one half a period after this
// refresh, early enough to make the next refresh and late enough that a present which stops
// waiting still shows no two frames in one refresh. Any other present leaves the pace to the
// frame clock, from the first frame on. Presents that waited several times in a row, each on one
// of the display's refreshes, count as paced by the display.
void FramePacer::presented(const PresentTimes& p) {
  const Time now = p.after;
  const bool waited = p.shown && p.claims_wait && (now - p.before) * 8 >= period_ &&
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
  if (!p.shown) {
    timing_.not_shown(p.animation);
    return;
  }
  last_shown_ = now;
  // The display's own time of the frame where the backend has it, else when present returned;
  // reports that come later (Wayland's presentation feedback) are taken by presentation().
  timing_.shown(p.shown_at.value_or(now), p.animation, display_paces_);
  shown_animation_[shown_count_++ % shown_animation_.size()] = p.animation;
  // A present that waited returned at the refresh that shows it; otherwise the frame reaches
  // the display at its next refresh, which the frame clock puts at its next tick.
  last_presented_.number += 1;
  last_presented_.by_display = waited || p.shown_at.has_value();
  last_presented_.shown = p.shown_at.value_or(waited ? now : std::max(now, next_frame_));
}

bool FramePacer::on_refresh(Time elapsed) const {
  const long long refreshes =
      std::llround(static_cast<double>(elapsed.count()) / static_cast<double>(period_.count()));
  const Time off = elapsed - refreshes * period_;
  return refreshes >= 1 && (off < Time(0) ? -off : off) * 4 <= period_;
}

// The frame clock takes the new refresh (the default rate where the display now reports none)
// at once, so a frame due later than a new period from now is due sooner.
void FramePacer::refresh_changed(double display_hz, Time now) {
  const Time period = period_for(display_hz);
  if (period == period_) return;
  period_ = period;
  timing_.set_period(period_);
  presented_timing_.set_period(period_);
  waits_seen_ = 0;
  display_paces_ = false;
  next_frame_ = std::min(next_frame_, now + period_);
}

// A shown frame whose report says when it reached the screen is timed at that moment; one the
// display dropped for a later one is a step never shown.
void FramePacer::presentation(const Presentation& p) {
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

std::optional<Time> FramePacer::reported_shown(long number) const {
  if (number > last_reported_number_) return std::nullopt;
  return last_reported_at_;
}

FrameReport FramePacer::report(double display_hz) const {
  if (!presentations_seen_) return timing_.report(display_hz);
  const double hz = presented_refresh_.count() > 0
                        ? 1e9 / static_cast<double>(presented_refresh_.count())
                        : display_hz;
  FrameReport r = presented_timing_.report(hz);
  r.source = FrameReport::RefreshSource::Compositor;
  // Frames the backend failed to show never reached the display to be reported on.
  r.not_shown += timing_.report(display_hz).not_shown;
  return r;
}

std::string format_frame_report(const std::string& name, const FrameReport& r) {
  const char* source = r.source == FrameReport::RefreshSource::Display    ? "display"
                       : r.source == FrameReport::RefreshSource::Measured ? "measured"
                                                                          : "compositor";
  auto ms = [](Time t) { return std::chrono::duration<double, std::milli>(t).count(); };
  std::string out = name + " frame timing\n";
  char line[160];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    out += line;
  };
  // A display with no rate of its own is named in the words its change lines use.
  if (r.source == FrameReport::RefreshSource::Default) {
    out += "refresh rate: unknown, " + paced_at(r.refresh_hz) + "\n";
  } else {
    add("refresh rate: %.2f Hz (%s)\n", r.refresh_hz, source);
  }
  add("frames presented: %ld\n", r.presented);
  add("frames not shown: %ld\n", r.not_shown);
  add("frames paced by the display: %ld\n", r.display_paced);
  add("animation frames timed: %ld\n", r.intervals);
  if (r.intervals > 0) {
    add("frame interval min: %.3f ms\n", ms(r.min));
    add("frame interval median: %.3f ms\n", ms(r.median));
    add("frame interval p99: %.3f ms\n", ms(r.p99));
    add("frame interval max: %.3f ms\n", ms(r.max));
  }
  add("late frames: %ld\n", r.late);
  add("steps never shown: %ld\n", r.replaced);
  return out;
}

}  // namespace runtime
