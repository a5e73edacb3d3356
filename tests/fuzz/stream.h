// Event streams for fuzzing the programs: key-downs over the whole code range, mouse moves
// anywhere, display size changes and frame/time advances, decoded from a source of numbers, so
// one decoder serves the seeded generator and libFuzzer's bytes alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace fuzz {

struct Step {
  enum class Kind { Key, Mouse, Resize, Frames, Time };
  Kind kind = Kind::Key;
  runtime::Time before{0};    // virtual time between the previous step and this one
  int key = 0;                // Key
  float x = 0, y = 0;         // Mouse
  int width = 0, height = 0;  // Resize
  double refresh_hz = 0;      // Resize: when not 0, the display changes mode to this rate
  long frames = 0;            // Frames: advance this many frame periods
  runtime::Time time{0};      // Time: advance this much
};

struct Stream {
  int width = 0;  // the display at start
  int height = 0;
  std::vector<Step> steps;  // always ends with Esc
};

// Where the decoder's choices come from.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint32_t next() = 0;
  virtual bool exhausted() const { return false; }
  // A number in [0, n).
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(std::uint32_t one_in) { return below(one_in) == 0; }
};

// splitmix64: every seed gives its own reproducible stream.
class SeededSource final : public Source {
 public:
  explicit SeededSource(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() override;

 private:
  std::uint64_t state_;
};

// libFuzzer's bytes, four at a time; zeros once they run out.
class ByteSource final : public Source {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t next() override;
  bool exhausted() const override { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct Limits {
  std::size_t max_steps = 4000;  // the closing Esc is added after these
  int max_side = 320;            // display sizes stay small so frames are cheap
};

// Decodes one stream. With a ByteSource it stops where the bytes end.
Stream decode_stream(Source& source, const Limits& limits = {});
Stream generate_stream(std::uint64_t seed, const Limits& limits = {});

std::string describe(const Step& step);

}  // namespace fuzz
