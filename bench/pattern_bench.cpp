// The pattern grid's drawing on large panels, beside a plain fill of the same frame: the fill is
// the least any full-screen drawing costs.
#include <benchmark/benchmark.h>

#include "base/frame.h"
#include "bench/yardstick_fill.h"
#include "full/ostiv23.h"
#include "runtime/compositor.h"
#include "support/harness.h"

namespace {

using Full = testing_support::Harness<full::Ostiv>;

void pattern_args(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
}

void BM_patterndraw(benchmark::State& state) {
  Full h(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto& p = h.program;
  p.hide_marks();
  p.patterndraw();  // the surface's memory is there before the first timed drawing, as the fill's
  for (auto _ : state) {
    state.PauseTiming();
    p.Me.Cls();
    state.ResumeTiming();
    p.patterndraw();
    benchmark::DoNotOptimize(p.cellcol);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_patterndraw)->Apply(pattern_args);

// P's grid as the user gets it: drawn, then composed into the frame the backend presents.
void BM_pattern_presented(benchmark::State& state) {
  Full h(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto& p = h.program;
  p.hide_marks();
  runtime::Compositor compositor(h.text);
  runtime::Frame frame;
  p.patterndraw();  // as above
  compositor.compose(p.Me, frame);
  for (auto _ : state) {
    state.PauseTiming();
    p.Me.Cls();
    compositor.compose(p.Me, frame);
    state.ResumeTiming();
    p.patterndraw();
    benchmark::DoNotOptimize(compositor.compose(p.Me, frame).size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_pattern_presented)->Apply(pattern_args);

void BM_plain_fill(benchmark::State& state) {
  bench::fill_whole_frame(state);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_plain_fill)->Apply(pattern_args);

}  // namespace

BENCHMARK_MAIN();
