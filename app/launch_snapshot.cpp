// Headless snapshot runs.
#include "app/launch_snapshot.h"

#include <chrono>

#include "app/png.h"
#include "runtime/system/output_file.h"

namespace app {

using namespace runtime;

void play_steps(Runtime& rt, HeadlessPlatform& platform, const std::vector<KeyStep>& steps) {
  for (const KeyStep& s : steps) {
    if (rt.ended()) return;
    if (s.kind == KeyStep::Kind::Key) {
      platform.push_key(s.vk);
      while (!rt.ended() && !platform.script_empty()) rt.step();
      continue;
    }
    const Time target = platform.now() + std::chrono::milliseconds(s.wait_ms);
    while (!rt.ended() && platform.now() < target) {
      if (rt.step() == Runtime::Step::Idle) platform.sleep_until(target);
    }
  }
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
  return write_png(rt.frame(), job.path, error);
}

}  // namespace app
