// A presented frame, the one source of pixel truth: a background colour plus patches, the
// rectangles where something else is drawn. Outside every patch a pixel is the background, so a
// frame of one colour costs no pixel work at all; a backend clears to the background and copies
// only the patches, and whoever wants every pixel asks for them and gets them materialised once.
// Each patch keeps its own pixels, so a frame holds memory only for what differs from the
// background. The first patch may show a layer instead, frame-sized pixels kept by someone else
// (the form's drawing), so that a full-screen drawing reaches the screen without being copied.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/color.h"
#include "base/geometry.h"

namespace runtime {

// An allocator that leaves new pixels as they come: a patch's pixels are written before the frame
// shows them, and fresh memory left untouched costs no time (in a browser, no page faults).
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
  using Pixels = std::vector<Pixel, LeftAsItComes<Pixel>>;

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
    stores_ = other.stores_;
    kept_ = other.kept_;
    written_ = other.written_;
    layer_.reset();
    if (other.layer_ != nullptr) {
      const Rect& p = patches_[0];
      stores_[0].resize(static_cast<std::size_t>(p.w) * p.h);
      for (int y = p.y; y < p.bottom(); ++y) {
        std::copy_n(other.patch_row(0, y), p.w, stores_[0].data() + (y - p.y) * p.w);
      }
    }
    materialised_.clear();
    materialised_valid_ = false;
    return *this;
  }
  Frame(Frame&&) = default;
  Frame& operator=(Frame&&) = default;
  ~Frame() = default;

  // Black and without patches.
  void resize(int width, int height) {
    width_ = width;
    height_ = height;
    background_ = 0;
    patches_.clear();
    stores_.clear();
    kept_.clear();
    written_ = false;
    layer_.reset();
    changed();
  }

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }

  Pixel background() const { return background_; }
  // Every pixel is the background: the frame has no patch.
  bool one_colour() const { return patches_.empty(); }
  // May overlap; where they do, later ones lie on top.
  const std::vector<Rect>& patches() const { return patches_; }
  // Row y of patch i's pixels, from the patch's left edge; rows are patch_stride(i) apart.
  const Pixel* patch_row(std::size_t i, int y) const {
    const Rect& p = patches_[i];
    if (i == 0 && layer_ != nullptr) {
      return layer_->data() + static_cast<std::size_t>(y) * width_ + p.x;
    }
    return stores_[i].data() + static_cast<std::size_t>(y - p.y) * p.w;
  }
  int patch_stride(std::size_t i) const {
    return i == 0 && layer_ != nullptr ? width_ : patches_[i].w;
  }

  // The colour value (r + 256g + 65536b) at a pixel, for probes in tests and tools.
  Color at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_);
    for (std::size_t i = patches_.size(); i-- > 0;) {
      if (patches_[i].contains(x, y)) return from_pixel(patch_row(i, y)[x - patches_[i].x]);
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
        std::copy_n(patch_row(i, y) + (c.x - patches_[i].x), c.w,
                    dest + static_cast<std::size_t>(y) * stride + c.x);
      }
    }
  }

  // Every pixel, materialised on the first call after a change.
  const Pixel* data() const { return materialised(); }
  const Pixel* row(int y) const { return data() + static_cast<std::size_t>(y) * width_; }

  // Writing single pixels makes the frame a plain one first, whose pixels no later layout keeps.
  Pixel* row(int y) {
    make_plain();
    written_ = true;
    return stores_[0].data() + static_cast<std::size_t>(y) * width_;
  }
  void put(int x, int y, Pixel p) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) row(y)[x] = p;
  }
  void fill(const Rect& area, Pixel p) {
    const Rect r = intersect(area, bounds());
    for (int y = r.y; y < r.bottom(); ++y) std::fill_n(row(y) + r.x, r.w, p);
  }

  // The compositor's side. set_layout gives the patches; a patch whose rectangle the last layout
  // had keeps its pixels (kept() says so), any other gets pixels left as they come, for the
  // compositor to write through patch_pixels(). With a layer (width() x height() pixels,
  // row-major), the first patch shows the layer's pixels; its keeper leaves them as they are
  // until the frame is shown.
  void set_layout(Pixel background, std::vector<Rect> patches,
                  std::shared_ptr<const std::vector<Pixel>> layer = nullptr) {
    assert(layer == nullptr ||
           (!patches.empty() &&
            layer->size() == static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)));
    const bool keep = !written_;  // pixels written by hand are no patch's
    written_ = false;
    if (keep && patches == patches_ && (layer != nullptr) == (layer_ != nullptr)) {
      // The same patches as the last frame, the common case of an animation: all are kept.
      background_ = background;
      kept_.assign(patches_.size(), true);
      layer_ = std::move(layer);
      changed();
      return;
    }
    std::vector<Pixels> stores(patches.size());
    std::vector<bool> kept(patches.size(), false);
    std::vector<bool> taken(patches_.size(), false);
    const std::size_t old_first = layer_ != nullptr ? 1 : 0;
    const std::size_t first = layer != nullptr ? 1 : 0;
    for (std::size_t i = first; i < patches.size(); ++i) {
      for (std::size_t j = old_first; keep && j < patches_.size() && !kept[i]; ++j) {
        if (taken[j] || patches_[j] != patches[i]) continue;
        stores[i] = std::move(stores_[j]);
        taken[j] = true;
        kept[i] = true;
      }
      if (!kept[i]) stores[i].resize(static_cast<std::size_t>(patches[i].area()));
    }
    background_ = background;
    patches_ = std::move(patches);
    stores_ = std::move(stores);
    kept_ = std::move(kept);
    layer_ = std::move(layer);
    changed();
  }
  bool kept(std::size_t i) const { return kept_[i]; }
  // Row y of patch i's own pixels, from its left edge, for writing; not for the layer's patch.
  Pixel* patch_pixels(std::size_t i, int y) {
    assert(!(i == 0 && layer_ != nullptr));
    changed();
    return stores_[i].data() + static_cast<std::size_t>(y - patches_[i].y) * patches_[i].w;
  }

 private:
  void changed() { materialised_valid_ = false; }
  // One patch over everything, of pixels the frame holds.
  bool plain() const {
    return patches_.size() == 1 && patches_[0] == bounds() && layer_ == nullptr;
  }
  const Pixel* materialised() const {
    if (plain()) return stores_[0].data();
    if (patches_.size() == 1 && patches_[0] == bounds()) return layer_->data();
    if (!materialised_valid_) {
      materialised_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
      copy_to(bounds(), materialised_.data(), width_);
      materialised_valid_ = true;
    }
    return materialised_.data();
  }
  void make_plain() {
    if (plain()) return;
    const Pixel* pixels = materialised();
    Pixels all(pixels,
               pixels + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    patches_.assign(1, bounds());
    stores_.clear();
    stores_.push_back(std::move(all));
    kept_.assign(1, true);
    layer_.reset();
    materialised_.clear();
    changed();
  }

  int width_ = 0;
  int height_ = 0;
  Pixel background_ = 0;
  std::vector<Rect> patches_;
  std::vector<Pixels> stores_;  // each patch's own pixels, row-major at its width
  std::vector<bool> kept_;      // whether the last set_layout kept a patch's pixels
  bool written_ = false;        // pixels written through row() since the last set_layout
  std::shared_ptr<const std::vector<Pixel>> layer_;  // the first patch's pixels, when set
  mutable Pixels materialised_;
  mutable bool materialised_valid_ = false;
};

}  // namespace runtime
