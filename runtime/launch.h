// Starts a program for real: opens the native platform, runs the form, returns the exit status.
#pragma once

#include <iostream>
#include <string>

#include "runtime/platform/native.h"
#include "runtime/runtime.h"

namespace runtime {

template <typename Program>
int launch(const std::string& name) {
  auto warn = [name](const std::string& message) {
    std::cerr << name << ": warning: " << message << '\n';
  };
  std::unique_ptr<Platform> platform;
  try {
    platform = open_native_platform({0, name, warn});
  } catch (const PlatformError& e) {
    std::cerr << name << ": " << e.what() << '\n';
    return 1;
  }
  const auto text = make_native_text(warn);
  Runtime rt(*platform, *text);
  Program program(rt);
  return rt.run(program);
}

}  // namespace runtime
