// ostiv23: the full edition of the display test screen.
#include <iostream>

#include "full/ostiv.h"
#include "runtime/platform/sdl.h"
#include "runtime/runtime.h"
#include "runtime/text_freetype.h"

int main() {
  auto warn = [](const std::string& message) { std::cerr << "ostiv23: warning: " << message << '\n'; };
  std::unique_ptr<runtime::Platform> platform;
  try {
    platform = runtime::open_sdl_platform({0, "ostiv23", warn});
  } catch (const runtime::PlatformError& e) {
    std::cerr << "ostiv23: " << e.what() << '\n';
    return 1;
  }
  runtime::FreeTypeText text(warn);
  runtime::Runtime rt(*platform, text);
  full::Ostiv program(rt);
  return rt.run(program);
}
