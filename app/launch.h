// Starts a program for real: reads the command line, then opens the native platform and runs
// the form (or lists displays, or takes a headless snapshot); returns the exit status.
#pragma once

#include <string>

#include "app/cli.h"
#include "runtime/runtime.h"
#include "app/snapshot.h"

namespace runtime {

int launch_program(int argc, const char* const* argv, const ProgramInfo& info,
                   const MakeProgram& make);

// "ostiv23: 1538 frames presented in 25.617 s (60.00 per second)", for --frame-stats.
std::string format_frame_stats(const std::string& name, const Runtime::FrameStats& stats);

template <typename Program>
int launch(int argc, const char* const* argv, const ProgramInfo& info) {
  return launch_program(argc, argv, info, make_program<Program>());
}

}  // namespace runtime
