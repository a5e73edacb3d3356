// Frame timing: histograms of frame intervals and the figures drawn from them.
#include "runtime/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace runtime {

void FrameTiming::Histogram::add(Time t) {
  if (bins.empty()) bins.assign(kBins, 0);
  const long long bin = std::clamp<long long>(t.count() / kBin, 0, kBins - 1);
  ++bins[static_cast<std::size_t>(bin)];
  min = count == 0 ? t : std::min(min, t);
  max = count == 0 ? t : std::max(max, t);
  ++count;
}

// The interval below which a share `p` of them lie, to the bin's resolution; the extremes are
// exact.
Time FrameTiming::Histogram::percentile(double p) const {
  if (count == 0) return Time(0);
  const long rank = std::max(1L, static_cast<long>(std::ceil(p * static_cast<double>(count))));
  long seen = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    seen += bins[i];
    if (seen >= rank) {
      if (i + 1 == bins.size()) return max;
      const Time mid(static_cast<long long>(i) * kBin + kBin / 2);
      return std::clamp(mid, min, max);
    }
  }
  return max;
}

void FrameTiming::shown(Time at, bool animation, bool display_paced) {
  if (totals_.presented == 0) totals_.first = at;
  totals_.last = at;
  ++totals_.presented;
  if (display_paced) ++totals_.display_paced;
  if (have_last_) {
    const Time interval = at - last_at_;
    if (animation && last_was_animation_) {
      animation_.add(interval);
      if (interval * 2 > period_ * 3) ++totals_.late;
      // The step before came less than half a refresh ago: the display cannot have shown both.
      if (interval * 2 < period_) ++totals_.replaced;
    }
    if (display_paced && last_was_display_paced_) display_.add(interval);
  }
  have_last_ = true;
  last_at_ = at;
  last_was_animation_ = animation;
  last_was_display_paced_ = display_paced;
}

void FrameTiming::set_period(Time period) {
  period_ = period;
  have_last_ = false;
  display_ = Histogram{};
}

void FrameTiming::not_shown(bool animation) {
  ++totals_.not_shown;
  if (animation) ++totals_.replaced;
}

FrameReport FrameTiming::report(double display_hz) const {
  FrameReport r = totals_;
  if (display_hz > 1.0) {
    r.refresh_hz = display_hz;
    r.source = FrameReport::RefreshSource::Display;
  } else if (display_.count > 0) {
    // No rate from the platform, but presents that waited for the display: their typical
    // interval is its refresh period.
    r.refresh_hz = 1e9 / static_cast<double>(display_.percentile(0.5).count());
    r.source = FrameReport::RefreshSource::Measured;
  } else {
    r.refresh_hz = 1e9 / static_cast<double>(period_.count());
    r.source = FrameReport::RefreshSource::Default;
  }
  r.intervals = animation_.count;
  r.min = animation_.min;
  r.median = animation_.percentile(0.5);
  r.p99 = animation_.percentile(0.99);
  r.max = animation_.max;
  return r;
}

}  // namespace runtime
