// A presented frame, the one source of pixel truth: a background colour plus patches, the
// rectangles where something else is drawn. Outside every patch a pixel is the background, so a
// frame of one colour costs no pixel work at all; a backend clears to the background and copies
// only the patches, and whoever wants every pixel asks for them and gets them materialised once.
// The first patch may show a layer, frame-sized pixels kept by someone else (the form's drawing),
// so that a full-screen drawing reaches the screen without a pass that copies it into the frame.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "runtime/color.h"
#include "runtime/geometry.h"

namespace runtime {

// An allocator that leaves new pixels as they come: a frame's canvas is written before any patch
// shows it, and fresh memory left untouched costs no time (in a browser, none of its page faults).
template <class T>
struct LeftAsItComes : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

class Frame {
 public:
  Frame() = default;
  // A black frame; writing its pixels makes it a plain one, one patch covering it all.
  Frame(int width, int height) { resize(width, height); }
  // A copy holds its own pixels: a layer may change after the frame it was shown in.
  Frame(const Frame& other) { *this = other; }
  Frame& operator=(const Frame& other) {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    background_ = other.background_;
    patches_ = other.patches_;
    layer_.reset();
    // Every pixel of every patch is the one shown on top there, so each patch reads it back.
    const Pixel* pixels = other.materialised();
    canvas_.assign(pixels, pixels + other.canvas_.size());
    materialised_.clear();
    materialised_valid_ = false;
    return *this;
  }
  Frame(Frame&&) = default;
  Frame& operator=(Frame&&) = default;
  ~Frame() = default;

  void resize(int width, int height) {
    width_ = width;
    height_ = height;
    // Black and without patches: the canvas is not read until something is drawn into it.
    canvas_.clear();
    canvas_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    background_ = 0;
    patches_.clear();
    layer_.reset();
    changed();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }

  Pixel background() const { return background_; }
  // May overlap; where they do, later ones lie on top.
  const std::vector<Rect>& patches() const { return patches_; }
  // Row y of patch i's pixels, addressed like the frame: index it by x.
  const Pixel* patch_row(std::size_t i, int y) const {
    return source(i) + static_cast<std::size_t>(y) * width_;
  }

  // The colour value (r + 256g + 65536b) at a pixel, for probes in tests and tools.
  Color at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_);
    for (std::size_t i = patches_.size(); i-- > 0;) {
      if (patches_[i].contains(x, y)) return from_pixel(patch_row(i, y)[x]);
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
    for (std::size_t i = 0; i < patches_.size(); ++i) {
      const Rect c = intersect(patches_[i], r);
      for (int y = c.y; y < c.bottom(); ++y) {
        std::copy_n(patch_row(i, y) + c.x, c.w, dest + static_cast<std::size_t>(y) * stride + c.x);
      }
    }
  }

  // Every pixel, materialised on the first call after a change.
  const Pixel* data() const { return materialised(); }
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
  // With a layer (width() x height() pixels, row-major), the first patch shows the layer's
  // pixels instead of the canvas's; its keeper leaves them as they are until the frame is shown.
  Pixel* canvas_row(int y) {
    changed();
    return canvas_.data() + static_cast<std::size_t>(y) * width_;
  }
  void set_layout(Pixel background, std::vector<Rect> patches,
                  std::shared_ptr<const std::vector<Pixel>> layer = nullptr) {
    assert(layer == nullptr || (!patches.empty() && layer->size() == canvas_.size()));
    background_ = background;
    patches_ = std::move(patches);
    layer_ = std::move(layer);
    changed();
  }

 private:
  void changed() { materialised_valid_ = false; }
  const Pixel* source(std::size_t patch) const {
    return patch == 0 && layer_ != nullptr ? layer_->data() : canvas_.data();
  }
  // One patch over everything: its pixels are every pixel.
  bool plain() const { return patches_.size() == 1 && patches_[0] == bounds(); }
  const Pixel* materialised() const {
    if (plain()) return source(0);
    if (!materialised_valid_) {
      materialised_.resize(canvas_.size());
      copy_to(bounds(), materialised_.data(), width_);
      materialised_valid_ = true;
    }
    return materialised_.data();
  }
  void make_plain() {
    if (plain() && layer_ == nullptr) return;
    const Pixel* pixels = materialised();
    if (pixels != canvas_.data()) canvas_.assign(pixels, pixels + canvas_.size());
    patches_.assign(1, bounds());
    layer_.reset();
    materialised_.clear();
    changed();
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel, LeftAsItComes<Pixel>> canvas_;
  Pixel background_ = 0;
  std::vector<Rect> patches_;
  std::shared_ptr<const std::vector<Pixel>> layer_;  // the first patch's pixels, when set
  mutable std::vector<Pixel, LeftAsItComes<Pixel>> materialised_;
  mutable bool materialised_valid_ = false;
};

}  // namespace runtime
