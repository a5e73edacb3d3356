// Timing of the frames a run presented, for the frame timing report: intervals over the frames
// of animations only, kept in a fixed histogram so a run of any length costs the same memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace runtime {

using Time = std::chrono::nanoseconds;

// What the report says; every interval figure covers animation frames only.
struct FrameReport {
  enum class RefreshSource { Display, Measured, Default };
  double refresh_hz = 0;
  RefreshSource source = RefreshSource::Default;
  long presented = 0;      // frames the backend showed
  long not_shown = 0;      // frames the backend failed to show
  long display_paced = 0;  // shown frames whose present was trusted to wait for the display
  long intervals = 0;      // animation frames that followed another animation frame
  Time min{0}, median{0}, p99{0}, max{0};
  long late = 0;      // intervals over one and a half periods
  long replaced = 0;  // animation steps the display cannot have shown
  Time first{0};      // when the first and the last frame were shown
  Time last{0};
};

class FrameTiming {
 public:
  explicit FrameTiming(Time period) : period_(period) {}

  // A frame the backend showed at `at`; `animation` when an animation drew it; `display_paced`
  // when its present was trusted to wait for the display, and so times the display itself.
  void shown(Time at, bool animation, bool display_paced);
  // A frame the backend failed to show.
  void not_shown(bool animation);
  // A frame went by with nothing new to show, as when a ramp holds its bound: the next frame's
  // interval measures the program's pause, not the pacing, and is not counted.
  void idle() { have_last_ = false; }
  // The display now refreshes at another rate: late and never-shown frames are judged by the new
  // period from here on, the interval across the change is not counted, and a rate measured from
  // presents is measured anew.
  void set_period(Time period);

  // `display_hz` is what the platform reports, 0 when it knows no rate.
  FrameReport report(double display_hz) const;

 private:
  // Intervals in steps of 10 µs up to 200 ms; longer ones share the last bin.
  static constexpr long long kBin = 10'000;
  static constexpr std::size_t kBins = 20'000;
  struct Histogram {
    std::vector<std::uint32_t> bins;
    long count = 0;
    Time min{0}, max{0};
    void add(Time t);
    Time percentile(double p) const;
  };

  Time period_;
  FrameReport totals_;
  Histogram animation_;
  Histogram display_;  // intervals between display-paced presents
  bool last_was_animation_ = false;
  bool last_was_display_paced_ = false;
  bool have_last_ = false;
  Time last_at_{0};
};

}  // namespace runtime
