// The yardstick every drawing benchmark is measured against: one plain fill of a whole frame of
// the benchmark's size, the least any full-screen drawing costs.
#pragma once

#include <benchmark/benchmark.h>

#include "base/frame.h"

namespace bench {

// range(0) x range(1) pixels, filled with a colour that changes every iteration.
inline void fill_whole_frame(benchmark::State& state) {
  runtime::Frame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  runtime::Pixel colour = 0x00ff0000u;
  frame.fill(frame.bounds(), colour);  // its memory is there before the first timed fill
  for (auto _ : state) {
    frame.fill(frame.bounds(), colour);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    colour ^= 0x00ffffffu;
  }
}

}  // namespace bench
