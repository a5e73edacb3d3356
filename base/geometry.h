// Integer pixel rectangles and the rounding rule that maps single-precision coordinates to pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace runtime {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool empty() const { return w <= 0 || h <= 0; }
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  long long area() const { return empty() ? 0 : static_cast<long long>(w) * h; }
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < right() && py < bottom();
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.right(), b.right());
  const int y1 = std::min(a.bottom(), b.bottom());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

inline Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

// Coordinates are single precision; a coordinate lands on the pixel nearest to it, halves up
// (10.5 draws on pixel 11), and far-away values saturate instead of overflowing.
inline int to_pixel_coord(double v) {
  if (v >= -1e9 && v <= 1e9) {
    const int whole = static_cast<int>(v);
    if (whole == v) return whole;  // the common case: a whole pixel
  }
  if (!(v == v)) return 0;  // NaN: nothing sensible to draw, keep it off the arithmetic
  const double r = std::floor(v + 0.5);
  if (r > 1e9) return 1000000000;
  if (r < -1e9) return -1000000000;
  return static_cast<int>(r);
}

// The pixel under a pointer at `v` device pixels, as every backend reports it: the one the
// position falls in (its floor, never the nearest), so the crosshair marks the pixel under the
// hotspot and every row and column up to the last can be reached. A position within `slack` of
// a whole pixel is that pixel: a platform that passes positions in fixed point (Wayland's 1/256
// of a surface unit, times the scale) may land a hair below the pixel it means.
inline float pixel_under(double v, double slack = 0) {
  if (!(v == v)) return 0;
  v = std::clamp(v, -1e9, 1e9);
  const double whole = std::round(v);
  return static_cast<float>(std::abs(v - whole) <= slack ? whole : std::floor(v));
}

// A short list of rectangles that together cover everything added. Two rectangles merge only
// when their bounding box is hardly larger than what they cover, so a moved line gives one strip
// and two crossing lines stay two strips instead of becoming the whole screen. Past a few dozen
// rectangles the list collapses into its bounding box.
class RectList {
 public:
  void add(const Rect& r) {
    if (r.empty()) return;
    Rect pending = r;
    bool merged = true;
    while (merged) {
      merged = false;
      for (std::size_t i = 0; i < rects_.size(); ++i) {
        if (worth_merging(rects_[i], pending)) {
          pending = unite(rects_[i], pending);
          rects_.erase(rects_.begin() + static_cast<long>(i));
          merged = true;
          break;
        }
      }
    }
    rects_.push_back(pending);
    if (rects_.size() > kMaxRects) {
      Rect all;
      for (const auto& e : rects_) all = unite(all, e);
      rects_.assign(1, all);
    }
  }
  void clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  const std::vector<Rect>& rects() const { return rects_; }
  long long area() const {
    long long a = 0;
    for (const auto& r : rects_) a += r.area();
    return a;
  }

 private:
  static constexpr std::size_t kMaxRects = 32;
  static bool worth_merging(const Rect& a, const Rect& b) {
    const Rect overlap = intersect(a, b);
    const bool touching = !overlap.empty() ||
                          (a.y == b.y && a.h == b.h && (a.right() == b.x || b.right() == a.x)) ||
                          (a.x == b.x && a.w == b.w && (a.bottom() == b.y || b.bottom() == a.y));
    if (!touching) return false;
    const long long covered = a.area() + b.area() - overlap.area();
    return unite(a, b).area() <= covered + covered / 8 + 64;
  }
  std::vector<Rect> rects_;
};

}  // namespace runtime
