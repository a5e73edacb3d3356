// Drawing surface storage, erase and blending.
#include "runtime/surface.h"

#include <algorithm>

namespace runtime {

void Surface::resize(int width, int height) {
  width_ = width;
  height_ = height;
  pixels_.clear();
  bounds_ = {};
  pending_ = {};
  changes_.clear();
}

void Surface::set_span(int x0, int x1, int y, Pixel p) {
  if (y < 0 || y >= height_) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_);
  if (x0 >= x1) return;
  ensure_storage();
  Pixel* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
  std::fill(row + x0, row + x1, p | kDrawn);
  grow(x0, y, x1 - x0, 1);
}

void Surface::set_column(int x, int y0, int y1, Pixel p) {
  if (x < 0 || x >= width_) return;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  if (y0 >= y1) return;
  ensure_storage();
  Pixel* cell = pixels_.data() + static_cast<std::size_t>(y0) * width_ + x;
  for (int y = y0; y < y1; ++y, cell += width_) *cell = p | kDrawn;
  grow(x, y0, 1, y1 - y0);
}

void Surface::clear() {
  flush_pending();
  if (bounds_.empty()) return;
  for (int y = bounds_.y; y < bounds_.bottom(); ++y) {
    Pixel* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    std::fill(row + bounds_.x, row + bounds_.right(), 0u);
  }
  changes_.add(bounds_);
  bounds_ = {};
}

void Surface::blend_into(Pixel* dest, int dest_width, const Rect& area) const {
  const Rect r = intersect(area, bounds_);
  if (r.empty()) return;
  for (int y = r.y; y < r.bottom(); ++y) {
    const Pixel* src = pixels_.data() + static_cast<std::size_t>(y) * width_;
    Pixel* out = dest + static_cast<std::size_t>(y) * dest_width;
    for (int x = r.x; x < r.right(); ++x) {
      const Pixel s = src[x];
      if (s & kDrawn) out[x] = s & 0x00ffffffu;
    }
  }
}

}  // namespace runtime
