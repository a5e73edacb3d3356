// A presented frame: 32-bit 0x00RRGGBB pixels, row-major, the one source of pixel truth.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "runtime/color.h"
#include "runtime/geometry.h"

namespace runtime {

class Frame {
 public:
  Frame() = default;
  Frame(int width, int height) { resize(width, height); }

  void resize(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }

  Pixel* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* data() const { return pixels_.data(); }

  // The colour value (r + 256g + 65536b) at a pixel, for probes in tests and tools.
  Color at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_);
    return from_pixel(row(y)[x]);
  }

  void fill(const Rect& area, Pixel p) {
    const Rect r = intersect(area, bounds());
    for (int y = r.y; y < r.bottom(); ++y) {
      Pixel* line = row(y) + r.x;
      for (int x = 0; x < r.w; ++x) line[x] = p;
    }
  }

  void put(int x, int y, Pixel p) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) row(y)[x] = p;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

}  // namespace runtime
