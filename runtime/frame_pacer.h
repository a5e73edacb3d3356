// The frame clock and the judgement of presents: when the next frame is due, whether presents
// really wait for the display, and the record of the frames shown and how they were timed. It
// reads no clock and calls no backend: the loop hands it the times, so each rule can be tried
// with times of a test's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/control.h"
#include "runtime/frame_timing.h"
#include "runtime/platform/platform.h"

namespace runtime {

// The frame clock's rate on a display that reports no refresh rate.
inline constexpr double kDefaultHz = 60.0;

// The frame clock's period for a display refreshing at `hz`; one that reports no rate is paced
// at kDefaultHz.
Time period_for(double hz);

// One present, on the platform's clock.
struct PresentTimes {
  Time before{0};                // when it was called
  Time after{0};                 // when it returned
  bool shown = false;            // the backend showed the frame
  bool claims_wait = false;      // the backend says its presents wait for the display
  std::optional<Time> shown_at;  // the display's own time of the frame (a page flip's), if any
  bool animation = false;        // an animation drew the frame: a timer's tick or a DoEvents
};

class FramePacer {
 public:
  // Presents in a row that waited, each on one of the display's refreshes, before the display
  // counts as pacing them.
  static constexpr int kTrustAfter = 8;

  // `display_hz` is what the platform reports, 0 when it knows no rate.
  explicit FramePacer(double display_hz);

  Time period() const { return period_; }
  // The rate the frame clock runs at: the display's, or kDefaultHz where it reports none.
  double paced_hz() const { return 1e9 / static_cast<double>(period_.count()); }
  // When the next frame is due; the loop sleeps until then before it presents one.
  Time next_frame() const { return next_frame_; }
  // The first frame is due at `now`.
  void start(Time now) { next_frame_ = now; }
  // A frame went by with nothing new to show, ending at `now`: the next one is due a period
  // later, never before `now`, and the interval across the pause is not timed.
  void idle_frame(Time now);
  // Takes one present into the clock, the trust and the record of frames shown.
  void presented(const PresentTimes& p);
  // The platform now reports `display_hz`: a new period starts the clock's and the timings' new
  // rate, and presents are trusted again only once they are timed again. A rate that gives the
  // same period changes nothing.
  void refresh_changed(double display_hz, Time now);
  // True while presents are trusted to wait for the display, so the frame clock stands aside.
  bool display_paces() const { return display_paces_; }

  // The display's report on one frame presented (Wayland's presentation feedback).
  void presentation(const Presentation& p);
  // True once the display has sent reports on the frames it showed; then reported_shown() tells
  // when the `number`-th frame presented, or a later one that shows it, reached the screen, once
  // its report has come.
  bool reports_presentations() const { return presentations_seen_; }
  std::optional<Time> reported_shown(long number) const;
  // The last frame presented and when it was shown.
  const PresentedFrame& last_presented() const { return last_presented_; }

  // The frames shown so far and how they were timed: by the display's own reports where it
  // sends them, else by the times presents returned. `display_hz` as for the constructor.
  FrameReport report(double display_hz) const;

 private:
  // Whether `elapsed` since a refresh lands within a quarter period of a later one.
  bool on_refresh(Time elapsed) const;

  Time period_;
  Time next_frame_{0};
  FrameTiming timing_;
  // From the display's presentation reports: the timing, its refresh period and, for the last
  // frames shown, whether an animation drew each (by the count of presents shown, modulo).
  FrameTiming presented_timing_;
  bool presentations_seen_ = false;
  Time presented_refresh_{0};
  long last_reported_number_ = 0;  // the last frame a report says was shown, counted from 1
  Time last_reported_at_{0};
  std::uint64_t shown_count_ = 0;
  std::array<bool, 1024> shown_animation_{};
  bool display_paces_ = false;
  int waits_seen_ = 0;    // presents in a row that waited for the display
  Time streak_start_{0};  // when the first of them returned
  std::optional<Time> last_shown_;
  PresentedFrame last_presented_;
};

// The frame timing report of --frame-stats: a heading, then one "name: value" line per figure.
std::string format_frame_report(const std::string& name, const FrameReport& report);

}  // namespace runtime
