// Starts a program for real: opens the native platform, runs the form, returns the exit status.
#pragma once

#include <iostream>
#include <string>

#include "runtime/platform/native.h"
#include "runtime/program_thread.h"
#include "runtime/runtime.h"

namespace runtime {

// The window, the event loop and every handler live on one program thread with a large stack,
// so deeply nested key handlers fit; the calling thread only waits for it.
template <typename Program>
int launch(const std::string& name) {
  int status = 1;
  run_on_program_thread([&] {
    auto warn = [name](const std::string& message) {
      std::cerr << name << ": warning: " << message << '\n';
    };
    std::unique_ptr<Platform> platform;
    try {
      platform = open_native_platform({0, name, warn});
    } catch (const PlatformError& e) {
      std::cerr << name << ": " << e.what() << '\n';
      return;
    }
    const auto text = make_native_text(warn);
    Runtime rt(*platform, *text);
    Program program(rt);
    status = rt.run(program);
  });
  return status;
}

}  // namespace runtime
