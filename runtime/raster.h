// Pixel rules for lines, rectangles and circles, shared by the drawing surface and the controls.
// Every rule computes each pixel from the shape itself, not from where drawing started, so a
// shape painted through any clip rectangle gives the same pixels as painted whole.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/geometry.h"

namespace runtime {

// Calls plot(x, y) for each pixel of the line from (x1, y1) to (x2, y2), both ends included,
// that lies inside `clip`.
template <typename Plot>
void raster_line(int x1, int y1, int x2, int y2, const Rect& clip, Plot&& plot) {
  if (clip.empty()) return;
  if (x1 == x2) {
    const int y0 = std::max(std::min(y1, y2), clip.y);
    const int yn = std::min(std::max(y1, y2), clip.bottom() - 1);
    if (x1 < clip.x || x1 >= clip.right()) return;
    for (int y = y0; y <= yn; ++y) plot(x1, y);
    return;
  }
  if (y1 == y2) {
    const int x0 = std::max(std::min(x1, x2), clip.x);
    const int xn = std::min(std::max(x1, x2), clip.right() - 1);
    if (y1 < clip.y || y1 >= clip.bottom()) return;
    for (int x = x0; x <= xn; ++x) plot(x, y1);
    return;
  }
  const long long dx = static_cast<long long>(x2) - x1;
  const long long dy = static_cast<long long>(y2) - y1;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walk the major axis over the part that can be inside the clip; the minor coordinate is the
  // line's exact value at that step, rounded half up.
  auto minor_at = [](long long step, long long major_len, long long minor_len, long long start) {
    // start + round(step * minor_len / major_len), with major_len > 0
    const long long num = 2 * step * minor_len + major_len;
    const long long den = 2 * major_len;
    long long q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return start + q;
  };
  if (x_major) {
    if (dx < 0) return raster_line(x2, y2, x1, y1, clip, plot);
    const long long from = std::max<long long>(x1, clip.x);
    const long long to = std::min<long long>(x2, clip.right() - 1);
    for (long long x = from; x <= to; ++x) {
      const long long y = minor_at(x - x1, dx, dy, y1);
      if (y >= clip.y && y < clip.bottom()) plot(static_cast<int>(x), static_cast<int>(y));
    }
  } else {
    if (dy < 0) return raster_line(x2, y2, x1, y1, clip, plot);
    const long long from = std::max<long long>(y1, clip.y);
    const long long to = std::min<long long>(y2, clip.bottom() - 1);
    for (long long y = from; y <= to; ++y) {
      const long long x = minor_at(y - y1, dy, dx, x1);
      if (x >= clip.x && x < clip.right()) plot(static_cast<int>(x), static_cast<int>(y));
    }
  }
}

// The box of an outline: [x, x + w) by [y, y + h); border pixels lie inside it.
inline void raster_rect_outline(const Rect& box, int border, const Rect& clip,
                                const auto& plot_span /* (x0, x1_exclusive, y) */) {
  const Rect vis = intersect(box, clip);
  if (vis.empty()) return;
  const int b = std::max(1, border);
  const Rect inner{box.x + b, box.y + b, box.w - 2 * b, box.h - 2 * b};
  for (int y = vis.y; y < vis.bottom(); ++y) {
    if (inner.empty() || y < inner.y || y >= inner.bottom()) {
      plot_span(vis.x, vis.right(), y);
    } else {
      const int left_end = std::min(vis.right(), inner.x);
      if (vis.x < left_end) plot_span(vis.x, left_end, y);
      const int right_start = std::max(vis.x, inner.right());
      if (right_start < vis.right()) plot_span(right_start, vis.right(), y);
    }
  }
}

// A ring inscribed in `box`: the circle's diameter is the smaller side, its middle the box's
// middle. A pixel belongs to the ring when its centre lies at a distance d from the middle with
// (r - border)^2 <= d^2 < r^2. Distances are taken in half pixels, so the test is exact.
inline void raster_circle_outline(const Rect& box, int border, const Rect& clip,
                                  const auto& plot_span) {
  const Rect vis = intersect(box, clip);
  if (vis.empty()) return;
  const long long diameter = std::min(box.w, box.h);
  const long long b = std::max(1, border);
  // Work in doubled coordinates: middle at 2*box.x + box.w, pixel centre at 2*px + 1.
  const long long cx2 = 2LL * box.x + box.w;
  const long long cy2 = 2LL * box.y + box.h;
  const long long r2 = diameter;  // radius, doubled
  const long long inner2 = std::max<long long>(0, diameter - 2 * b);
  const long long outer_sq = r2 * r2;
  const long long inner_sq = inner2 * inner2;
  for (int y = vis.y; y < vis.bottom(); ++y) {
    const long long dy = 2LL * y + 1 - cy2;
    const long long dy_sq = dy * dy;
    if (dy_sq >= outer_sq) continue;
    auto in_ring = [&](long long px) {
      const long long dx = 2 * px + 1 - cx2;
      const long long d = dx * dx + dy_sq;
      return d < outer_sq && d >= inner_sq;
    };
    // Outer extent of the row, found from the middle outwards.
    const double half = std::sqrt(static_cast<double>(outer_sq - dy_sq));
    long long lo = static_cast<long long>(std::floor((static_cast<double>(cx2) - half - 1) / 2));
    long long hi = static_cast<long long>(std::ceil((static_cast<double>(cx2) + half - 1) / 2));
    auto inside_outer = [&](long long px) {
      const long long dx = 2 * px + 1 - cx2;
      return dx * dx + dy_sq < outer_sq;
    };
    while (!inside_outer(lo) && lo < hi) ++lo;
    while (lo - 1 >= box.x && inside_outer(lo - 1)) --lo;
    while (!inside_outer(hi) && hi > lo) --hi;
    while (hi + 1 < box.right() && inside_outer(hi + 1)) ++hi;
    if (!inside_outer(lo)) continue;
    // Inner hole of the row, if the row crosses it.
    long long hole_lo = hi + 1;
    long long hole_hi = hi;
    if (dy_sq < inner_sq) {
      const double ih = std::sqrt(static_cast<double>(inner_sq - dy_sq));
      hole_lo = static_cast<long long>(std::floor((static_cast<double>(cx2) - ih - 1) / 2));
      hole_hi = static_cast<long long>(std::ceil((static_cast<double>(cx2) + ih - 1) / 2));
      while (hole_lo <= hole_hi && in_ring(hole_lo)) ++hole_lo;
      while (hole_lo - 1 >= lo && !in_ring(hole_lo - 1)) --hole_lo;
      while (hole_hi >= hole_lo && in_ring(hole_hi)) --hole_hi;
      while (hole_hi + 1 <= hi && !in_ring(hole_hi + 1)) ++hole_hi;
    }
    auto emit = [&](long long a, long long z) {  // inclusive
      a = std::max<long long>(a, vis.x);
      z = std::min<long long>(z, vis.right() - 1);
      if (a <= z) plot_span(static_cast<int>(a), static_cast<int>(z + 1), y);
    };
    if (hole_lo > hole_hi) {
      emit(lo, hi);
    } else {
      emit(lo, hole_lo - 1);
      emit(hole_hi + 1, hi);
    }
  }
}

}  // namespace runtime
