// Starts a program for real: reads the command line, then opens the native platform and runs
// the form (or lists displays, or takes a headless snapshot); returns the exit status.
#pragma once

#include <string>

#include "app/cli.h"
#include "app/launch_snapshot.h"
#include "runtime/runtime.h"

namespace app {

int launch_program(int argc, const char* const* argv, const ProgramInfo& info,
                   const MakeProgram& make);

template <typename Program>
int launch(int argc, const char* const* argv, const ProgramInfo& info) {
  return launch_program(argc, argv, info, make_program<Program>());
}

}  // namespace app
