// Snapshots: a program run on the headless backend through a key script, its last frame
// written as a PNG. Needs no display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/key_names.h"
#include "base/text.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/runtime.h"

namespace app {

using MakeProgram = std::function<std::unique_ptr<runtime::FormProgram>(runtime::Runtime&)>;

template <typename Program>
MakeProgram make_program() {
  return [](runtime::Runtime& rt) { return std::make_unique<Program>(rt); };
}

struct SnapshotJob {
  std::string path;
  std::vector<KeyStep> steps;
  int width = 1024;
  int height = 768;
  std::string decimal_separator = ".";
  // The run is the process's last act: once the file is in place, ending signals wait for the
  // process to end, so that a snapshot written is never reported as interrupted.
  bool ends_process = false;
};

// Plays the steps on a started runtime: each key is handled to its end, nested actions
// included; a wait runs the program for that long on the virtual clock. Stops when the program
// ends (Esc), leaving the frame as it last was.
void play_steps(runtime::Runtime& rt, runtime::HeadlessPlatform& platform,
                const std::vector<KeyStep>& steps);

// Checks that the job's path can take a file, runs the program through the job's steps and writes
// its last frame ("-": to standard output); false, with the reason in `error` and whatever was at
// the path left as it was, when the image cannot be written. While the steps run, ending signals
// keep their default action; from the encoding on they wait, and one that came before the file
// is in place stops the write and takes effect when take_snapshot returns.
bool take_snapshot(const SnapshotJob& job, runtime::TextService& text, const MakeProgram& make,
                   std::string& error);

}  // namespace app
