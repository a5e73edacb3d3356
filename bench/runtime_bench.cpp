// What the runtime itself costs per frame for the things a display test does most, beside a
// plain fill of a frame of the same size (BM_Yardstick_Fill): idle frames, crosshair moves,
// background presets, dimming ticks, compact sweep steps, and key to frame ready.
#include <benchmark/benchmark.h>

#include "base/frame.h"
#include "base/keys.h"
#include "bench/yardstick_fill.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "support/harness.h"

namespace {

using Full = testing_support::Harness<full::Ostiv>;
using Compact = testing_support::Harness<compact::Ostiv>;
namespace vk = runtime::vk;

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Args({7680, 4320})->Unit(benchmark::kMicrosecond);
}
int width(const benchmark::State& s) { return static_cast<int>(s.range(0)); }
int height(const benchmark::State& s) { return static_cast<int>(s.range(1)); }

void BM_Yardstick_Fill(benchmark::State& state) { bench::fill_whole_frame(state); }
BENCHMARK(BM_Yardstick_Fill)->Apply(sizes);

// One turn of the loop with nothing changed: no compositing, nothing presented.
void BM_Idle(benchmark::State& state) {
  Full h(width(state), height(state));
  h.settle();
  const long before = h.platform.frames_presented();
  for (auto _ : state) benchmark::DoNotOptimize(h.rt.step());
  if (h.platform.frames_presented() != before)
    state.SkipWithError("an idle step presented a frame");
}
BENCHMARK(BM_Idle)->Apply(sizes);

// One arrow key, handled and composed: only the strips that changed are recomposed.
void BM_CrosshairMove(benchmark::State& state) {
  Full h(width(state), height(state));
  h.key(vk::Down);
  bool right = true;
  for (auto _ : state) {
    h.key(right ? vk::Right : vk::Left);
    right = !right;
  }
}
BENCHMARK(BM_CrosshairMove)->Apply(sizes);

// A background preset with the marks shown: the whole screen changes colour.
void BM_BackgroundPreset(benchmark::State& state) {
  Full h(width(state), height(state));
  bool red = true;
  for (auto _ : state) {
    h.key(red ? 'Q' : 'W');
    red = !red;
  }
}
BENCHMARK(BM_BackgroundPreset)->Apply(sizes);

// One tick of the automatic ramp and its frame: the frame is one colour.
void BM_DimmingTick(benchmark::State& state) {
  Full h(width(state), height(state));
  h.key('A');
  for (auto _ : state) h.frames(1);
}
BENCHMARK(BM_DimmingTick)->Apply(sizes);

// One step of the compact sweep and its frame: one colour plus the colour readout. A whole
// sweep at step 1 is 1536 steps; the time reported is per step.
void BM_CompactSweepStep(benchmark::State& state) {
  Compact h(width(state), height(state));
  for (auto _ : state) {
    const long before = h.platform.frames_presented();
    const auto start = std::chrono::steady_clock::now();
    h.key('A');
    const auto took = std::chrono::steady_clock::now() - start;
    const long steps = h.platform.frames_presented() - before;
    state.SetIterationTime(std::chrono::duration<double>(took).count() / std::max(1L, steps));
  }
}
BENCHMARK(BM_CompactSweepStep)->Apply(sizes)->UseManualTime()->Iterations(3);

// From the key's arrival to the frame handed to the backend: an arrow at 3840 x 2160.
void BM_KeyToFrame(benchmark::State& state) {
  Full h(width(state), height(state));
  bool right = true;
  for (auto _ : state) {
    h.platform.push_key(right ? vk::Right : vk::Left);
    h.rt.step();
    right = !right;
  }
}
BENCHMARK(BM_KeyToFrame)->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
