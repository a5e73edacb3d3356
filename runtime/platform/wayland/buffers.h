// Shared-memory buffers for frames: a few buffers of the window's device size, each told what
// changed since it last held a frame, so that only that is copied into it.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/frame.h"
#include "base/geometry.h"
#include "runtime/platform/damage.h"
#include "runtime/platform/wayland/connection.h"

namespace runtime::wayland {

class Buffer {
 public:
  // Throws PlatformError when the memory cannot be had. An opaque buffer is ARGB with every
  // alpha full, for fill() only: the same colours, and pixman's fast paths for a stretched
  // surface as wlroots draws it (OVER through a solid mask, nearest) take ARGB sources only.
  Buffer(wl_shm* shm, int width, int height, bool opaque = false);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  int width() const { return width_; }
  int height() const { return height_; }
  bool busy() const { return busy_; }
  wl_buffer* proxy() const { return buffer_.get(); }
  // Brings the buffer up to `frame`, given every area that changed since it last held a frame,
  // and marks it busy until the compositor releases it.
  void write(const Frame& frame);
  // Written but never attached: the compositor never had it, so it is free again (and holds
  // the frame it was written with).
  void unattached() { busy_ = false; }
  // Fills the buffer with one colour, matching no frame's changes, and marks it busy.
  void fill(Pixel colour);
  // An area that differs from what this buffer holds.
  void stale(const Rect& r) { stale_.add(r); }
  void stale_all() { stale_.add_all(); }

 private:
  static void released(void* data, wl_buffer*);

  int width_ = 0;
  int height_ = 0;
  Pixel alpha_ = 0;  // ored into filled pixels
  std::size_t bytes_ = 0;
  Pixel* pixels_ = nullptr;
  Owned<wl_buffer> buffer_;
  bool busy_ = false;
  Damage stale_;
};

// Up to three buffers: one on the screen, one the compositor may still read, one to write.
class BufferPool {
 public:
  explicit BufferPool(wl_shm* shm, bool opaque = false) : shm_(shm), opaque_(opaque) {}
  // A buffer of this size that the compositor does not hold, or null when all are busy; buffers
  // of another size are dropped.
  Buffer* take(int width, int height);
  // Every buffer learns that these areas changed.
  void changed(const std::vector<Rect>& areas);
  void changed_all();

 private:
  static constexpr std::size_t kMaxBuffers = 3;
  wl_shm* shm_;
  bool opaque_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace runtime::wayland
