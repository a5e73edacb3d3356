// The form's drawing surface: pixels drawn by PSet, Line and Print, kept until Cls or a new
// background colour. It knows where it holds anything, so a frame with nothing drawn costs
// nothing here.
#pragma once

#include <vector>

#include "runtime/color.h"
#include "runtime/geometry.h"

namespace runtime {

class Surface {
 public:
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  void set(int x, int y, Pixel p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    ensure_storage();
    pixels_[static_cast<std::size_t>(y) * width_ + x] = p | kDrawn;
    // The pending rectangle lies inside the bounds, so a pixel inside it changes neither.
    if (!pending_.contains(x, y)) grow(x, y, 1, 1);
  }
  // One row span [x0, x1) in one colour; the fast path of horizontal lines.
  void set_span(int x0, int x1, int y, Pixel p);
  // One column span [y0, y1) in one colour; the fast path of vertical lines.
  void set_column(int x, int y0, int y1, Pixel p);

  void clear();

  bool empty() const { return bounds_.empty(); }
  // The smallest rectangle holding every drawn pixel.
  const Rect& bounds() const { return bounds_; }

  // Draws the surface's pixels inside `area` over `dest` (a row-major frame of width_ columns).
  void blend_into(Pixel* dest, int dest_width, const Rect& area) const;

  bool drawn(int x, int y) const {
    return !pixels_.empty() && (pixels_[static_cast<std::size_t>(y) * width_ + x] & kDrawn) != 0;
  }

  // What changed since the last call: drawn pixels and erased ones.
  RectList take_changes() {
    flush_pending();
    RectList out = std::move(changes_);
    changes_.clear();
    return out;
  }

 private:
  static constexpr Pixel kDrawn = 0xff000000u;
  void ensure_storage() {
    if (pixels_.empty()) pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  }
  void grow(int x, int y, int w, int h) {
    const Rect r{x, y, w, h};
    bounds_ = unite(bounds_, r);
    pending_ = unite(pending_, r);
    if (pending_.area() > 4096) flush_pending();
  }
  void flush_pending() {
    changes_.add(pending_);
    pending_ = {};
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;  // 0 = not drawn; otherwise kDrawn | pixel
  Rect bounds_;
  Rect pending_;  // recent small changes, gathered before they go into changes_
  RectList changes_;
};

}  // namespace runtime
