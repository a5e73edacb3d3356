// What a --control command costs the program thread, in process on the headless backend: a
// state answer, and keys to their frame ready, each from the line's arrival to its answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/control_channel.h"
#include "full/ostiv23.h"
#include "support/harness.h"

namespace {

struct Rig {
  testing_support::Harness<full::Ostiv> h{1920, 1080};
  app::ControlInbox inbox{nullptr};
  std::size_t answers = 0;
  app::ControlChannel channel{h.rt,
                              inbox,
                              &h.program,
                              0,
                              [this](const std::string& a) {
                                benchmark::DoNotOptimize(a.data());
                                ++answers;
                                return true;
                              },
                              nullptr};
  Rig() {
    h.rt.set_control(&channel);
    h.settle();
  }
  void send(const char* line) {
    const std::size_t target = answers + 1;
    inbox.add(line);
    while (answers < target) h.rt.step();
  }
};

// One state line: taken from the inbox, parsed, the form's state formatted as JSON, answered.
void BM_ControlState(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.send("state\n");
}
BENCHMARK(BM_ControlState)->Unit(benchmark::kMicrosecond);

// A keys line through the channel: the key handled and its frame composed and presented.
void BM_ControlKeysToFrame(benchmark::State& state) {
  Rig rig;
  bool right = true;
  for (auto _ : state) {
    rig.send(right ? "keys Right\n" : "keys Left\n");
    rig.h.rt.step();  // the frame that shows it
    right = !right;
  }
}
BENCHMARK(BM_ControlKeysToFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
