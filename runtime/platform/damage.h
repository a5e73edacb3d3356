// What a buffer lacks of the frame it is to show: the areas that changed since it last held a
// frame, or all of it. The backends that keep buffers of their own (Wayland, KMS) rewrite only
// those areas into a buffer before showing it.
#pragma once

#include <cstddef>
#include <vector>

#include "base/frame.h"
#include "base/geometry.h"

namespace runtime {

class Damage {
 public:
  // Past this many separate areas they are kept as one: their bounding box.
  static constexpr std::size_t kMaxAreas = 64;

  // A new buffer lacks everything.
  bool all() const { return all_; }
  // The areas it lacks, when not all.
  const std::vector<Rect>& areas() const { return areas_; }

  void add(const Rect& r) {
    if (all_ || r.empty()) return;
    // An area already lacked, or one that holds areas already lacked, is copied once: a buffer
    // left out of several whole-frame changes (each step of a ramp) copies the frame once, not
    // once for each of them, three times 133 MB a step at 7680x4320.
    for (const Rect& a : areas_) {
      if (intersect(a, r) == r) return;
    }
    std::erase_if(areas_, [&r](const Rect& a) { return intersect(a, r) == a; });
    if (areas_.size() >= kMaxAreas) {
      Rect box;
      for (const Rect& a : areas_) box = unite(box, a);
      areas_.assign(1, box);
    }
    areas_.push_back(r);
  }
  void add(const std::vector<Rect>& changed) {
    for (const Rect& r : changed) add(r);
  }
  void add_all() {
    all_ = true;
    areas_.clear();
  }
  // The buffer holds the frame now.
  void clear() {
    all_ = false;
    areas_.clear();
  }
  // Brings a buffer of the frame's size (`stride` pixels a row) up to the frame.
  void write(const Frame& frame, Pixel* buffer, int stride) {
    if (all_) {
      frame.copy_to(frame.bounds(), buffer, stride);
    } else {
      for (const Rect& r : areas_) frame.copy_to(r, buffer, stride);
    }
    clear();
  }

 private:
  bool all_ = true;
  std::vector<Rect> areas_;
};

}  // namespace runtime
