// A presented frame, the one source of pixel truth: a background colour plus patches, the
// rectangles where something else is drawn. Outside every patch a pixel is the background, so a
// frame of one colour costs no pixel work at all; a backend clears to the background and copies
// only the patches, and whoever wants every pixel asks for them and gets them materialised once.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "runtime/color.h"
#include "runtime/geometry.h"

namespace runtime {

class Frame {
 public:
  Frame() = default;
  // A plain frame: one patch covering it all, every pixel its own (starts black).
  Frame(int width, int height) { resize(width, height); }

  void resize(int width, int height) {
    width_ = width;
    height_ = height;
    // Emptied and grown rather than assigned: zeros of a fresh size are one memset, which the
    // browser build does at memory speed, not a loop over every pixel.
    canvas_.clear();
    canvas_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    background_ = 0;
    patches_.assign(1, bounds());
    changed();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }

  Pixel background() const { return background_; }
  // May overlap; where they do they hold the same pixels. Their pixels are in canvas_row().
  const std::vector<Rect>& patches() const { return patches_; }
  const Pixel* canvas_row(int y) const {
    return canvas_.data() + static_cast<std::size_t>(y) * width_;
  }

  // The colour value (r + 256g + 65536b) at a pixel, for probes in tests and tools.
  Color at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_);
    for (const Rect& p : patches_) {
      if (p.contains(x, y)) return from_pixel(canvas_row(y)[x]);
    }
    return from_pixel(background_);
  }

  // Writes the pixels of `area` into `dest` (row-major, `stride` pixels a row, addressed like the
  // frame), the background first and then the patches, without materialising the whole frame.
  void copy_to(const Rect& area, Pixel* dest, int stride) const {
    const Rect r = intersect(area, bounds());
    for (int y = r.y; y < r.bottom(); ++y) {
      std::fill_n(dest + static_cast<std::size_t>(y) * stride + r.x, r.w, background_);
    }
    for (const Rect& p : patches_) {
      const Rect c = intersect(p, r);
      for (int y = c.y; y < c.bottom(); ++y) {
        std::copy_n(canvas_row(y) + c.x, c.w, dest + static_cast<std::size_t>(y) * stride + c.x);
      }
    }
  }

  // Every pixel, materialised on the first call after a change.
  const Pixel* data() const { return materialised().data(); }
  const Pixel* row(int y) const { return data() + static_cast<std::size_t>(y) * width_; }

  // Writing single pixels makes the frame a plain one first.
  Pixel* row(int y) {
    make_plain();
    return canvas_.data() + static_cast<std::size_t>(y) * width_;
  }
  void put(int x, int y, Pixel p) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) row(y)[x] = p;
  }
  void fill(const Rect& area, Pixel p) {
    const Rect r = intersect(area, bounds());
    for (int y = r.y; y < r.bottom(); ++y) std::fill_n(row(y) + r.x, r.w, p);
  }

  // The compositor's side: the canvas holds the patches' pixels; set_layout says which they are.
  Pixel* canvas_row(int y) {
    changed();
    return canvas_.data() + static_cast<std::size_t>(y) * width_;
  }
  void set_layout(Pixel background, std::vector<Rect> patches) {
    background_ = background;
    patches_ = std::move(patches);
    changed();
  }

 private:
  void changed() { materialised_valid_ = false; }
  // One patch over everything: the canvas is every pixel.
  bool plain() const { return patches_.size() == 1 && patches_[0] == bounds(); }
  const std::vector<Pixel>& materialised() const {
    if (plain()) return canvas_;
    if (!materialised_valid_) {
      materialised_.assign(canvas_.size(), background_);
      for (const Rect& p : patches_) {
        for (int y = p.y; y < p.bottom(); ++y) {
          const std::size_t at = static_cast<std::size_t>(y) * width_ + p.x;
          std::copy_n(canvas_.data() + at, p.w, materialised_.data() + at);
        }
      }
      materialised_valid_ = true;
    }
    return materialised_;
  }
  void make_plain() {
    if (plain()) return;
    canvas_ = materialised();
    patches_.assign(1, bounds());
    materialised_.clear();
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> canvas_;
  Pixel background_ = 0;
  std::vector<Rect> patches_;
  mutable std::vector<Pixel> materialised_;
  mutable bool materialised_valid_ = false;
};

}  // namespace runtime
