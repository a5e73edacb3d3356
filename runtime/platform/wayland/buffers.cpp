// Shared-memory buffers in anonymous memory files, written from the frame's background and
// patches.
#include "runtime/platform/wayland/buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/system/unique_fd.h"

namespace runtime::wayland {

// Gives the client and the compositor the same pixel memory and reuses it from frame to frame. A
// pool hands out a buffer that is not busy; write() brings its stale areas up to date, or fill()
// paints it whole, and both mark it busy. The compositor's release event, or unattached(), frees
// it again. Changed areas go to every buffer in the pool, so each one gathers what it missed while
// another was in use.
Buffer::Buffer(wl_shm* shm, int width, int height, bool opaque)
    : width_(width), height_(height), alpha_(opaque ? 0xff000000u : 0) {
  // Four bytes a pixel and no padding: 1920 x 1080 gives a stride of 7680 and 8294400 bytes.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  bytes_ = stride * static_cast<std::size_t>(height);
  // An anonymous file, closed once mapped: the compositor keeps its own copy.
  const UniqueFd file(memfd_create("ostiv-frame", MFD_CLOEXEC));
  if (!file.valid() || ftruncate(file.get(), static_cast<off_t>(bytes_)) != 0) {
    throw PlatformError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                        " frame buffer: " + std::strerror(errno));
  }
  // MAP_SHARED makes writes through pixels_ land in the file the compositor maps; a private
  // mapping would keep them in this process.
  void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (memory == MAP_FAILED) {
    throw PlatformError("cannot map a " + std::to_string(width) + "x" + std::to_string(height) +
                        " frame buffer: " + std::strerror(errno));
  }
  pixels_ = static_cast<Pixel*>(memory);
  // The pool is only needed to make the buffer; the buffer keeps the memory.
  const Owned<wl_shm_pool> pool(
      wl_shm_create_pool(shm, file.get(), static_cast<std::int32_t>(bytes_)));
  buffer_.reset(
      wl_shm_pool_create_buffer(pool.get(), 0, width, height, static_cast<std::int32_t>(stride),
                                opaque ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888));
  static const wl_buffer_listener listener = {released};
  wl_buffer_add_listener(buffer_.get(), &listener, this);
}

Buffer::~Buffer() {
  buffer_.reset();
  if (pixels_ != nullptr) munmap(pixels_, bytes_);
}

void Buffer::released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy_ = false; }

void Buffer::write(const Frame& frame) {
  assert(alpha_ == 0);  // frames carry no alpha
  stale_.write(frame, pixels_, width_);
  busy_ = true;
}

void Buffer::fill(Pixel colour) {
  std::fill_n(pixels_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              colour | alpha_);
  // No frame's pixels are left, so the whole buffer counts as changed.
  stale_.add_all();
  busy_ = true;
}

Buffer* BufferPool::take(int width, int height) {
  // A busy buffer of the old size stays, since the compositor may still read it; it counts towards
  // the limit until a later call finds it released.
  std::erase_if(buffers_, [&](const auto& b) {
    return !b->busy() && (b->width() != width || b->height() != height);
  });
  for (const auto& b : buffers_) {
    if (!b->busy() && b->width() == width && b->height() == height) return b.get();
  }
  // Free buffers left by now have the right size and were returned above, so reaching the limit
  // means that all of them are busy.
  if (buffers_.size() >= kMaxBuffers) return nullptr;
  buffers_.push_back(std::make_unique<Buffer>(shm_, width, height, opaque_));
  return buffers_.back().get();
}

void BufferPool::changed(const std::vector<Rect>& areas) {
  for (const auto& b : buffers_) {
    for (const Rect& r : areas) b->stale(r);
  }
}

void BufferPool::changed_all() {
  for (const auto& b : buffers_) b->stale_all();
}

}  // namespace runtime::wayland
