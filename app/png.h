// Frames as PNG files (8-bit RGB), for snapshots and the tools and tests that keep images.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "base/frame.h"

namespace app {

// "-" as a path: standard output.
inline const std::string kStandardOutput = "-";

// Where the PNG encoder takes every buffer from, zlib's included. Tests pass one that fails on a
// chosen allocation.
class EncoderMemory {
 public:
  virtual ~EncoderMemory() = default;
  // `bytes` of memory, or nullptr when there is none.
  virtual void* allocate(std::size_t bytes) noexcept = 0;
  virtual void release(void* block) noexcept = 0;
};

// The heap, through malloc and free.
EncoderMemory& heap_memory();

// A standard allocator over an EncoderMemory; throws std::bad_alloc when it has none.
template <class T>
struct EncoderAllocator {
  using value_type = T;
  explicit EncoderAllocator(EncoderMemory& m) noexcept : memory(&m) {}
  template <class U>
  EncoderAllocator(const EncoderAllocator<U>& other) noexcept : memory(other.memory) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = memory->allocate(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { memory->release(block); }
  template <class U>
  bool operator==(const EncoderAllocator<U>& other) const noexcept {
    return memory == other.memory;
  }
  EncoderMemory* memory;
};

using EncodedBytes = std::vector<unsigned char, EncoderAllocator<unsigned char>>;

// The frame as the bytes of a PNG file. Throws std::bad_alloc when `memory` runs out at any
// point; nothing it took is kept then.
EncodedBytes encode_png(const runtime::Frame& frame, EncoderMemory& memory = heap_memory());

// Writes the frame to `path` (or standard output) through a temporary file renamed over it; on
// failure leaves whatever was at `path`, puts the reason in `error` and returns false. Running out
// of memory throws std::bad_alloc, with nothing written.
bool write_png(const runtime::Frame& frame, const std::string& path, std::string& error,
               EncoderMemory& memory = heap_memory());

}  // namespace app
