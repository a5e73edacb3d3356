// Headless snapshot runs.
#include "app/launch_snapshot.h"

#include <algorithm>
#include <chrono>

#include "app/png.h"
#include "runtime/system/output_file.h"

namespace app {

using namespace runtime;

// A key is handled and its frame shown, and the clock stops there: a timer it starts ticks only
// in a wait that reaches the tick. A wait runs the program until MS milliseconds after the key
// before it (waits in a row add up) and no further, so the image is what a screen shows at that
// moment, and a key after it arrives then, as a key pressed at that moment would. A key whose
// handler blocks (the compact sweep) runs to its end first, as it shows each step.
void play_steps(Runtime& rt, HeadlessPlatform& platform, const std::vector<KeyStep>& steps) {
  Time mark = platform.now();
  for (std::size_t i = 0; i < steps.size() && !rt.ended(); ++i) {
    const KeyStep& s = steps[i];
    if (s.kind == KeyStep::Kind::Key) {
      mark = platform.now();
      platform.set_wait_limit(mark);
      platform.push_key(s.vk);
      while (!rt.ended() && !platform.script_empty()) rt.step();
      continue;
    }
    // One stop for waits in a row: a stop with no key after it would let a timer tick off its
    // frame when the run goes on.
    mark += std::chrono::milliseconds(s.wait_ms);
    if (i + 1 < steps.size() && steps[i + 1].kind == KeyStep::Kind::Wait) continue;
    platform.set_wait_limit(mark);
    while (!rt.ended() && platform.now() < mark) {
      if (rt.step() == Runtime::Step::Idle) platform.sleep_until(mark);
    }
    mark = std::max(mark, platform.now());
  }
  platform.set_wait_limit(std::nullopt);
}

bool take_snapshot(const SnapshotJob& job, TextService& text, const MakeProgram& make,
                   std::string& error) {
  // A target that cannot take the image is reported before the keys run, not after.
  if (job.path != kStandardOutput) {
    error = check_output_file(job.path);
    if (!error.empty()) return false;
  }
  HeadlessPlatform platform(job.width, job.height);
  Runtime rt(platform, text, job.decimal_separator);
  const std::unique_ptr<FormProgram> program = make(rt);
  rt.start(*program);
  play_steps(rt, platform, job.steps);
  EndingSignalsHeld held;
  if (!write_png(rt.frame(), job.path, error)) return false;
  if (job.ends_process) held.keep();
  return true;
}

}  // namespace app
