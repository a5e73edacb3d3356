// Runs a program on the headless backend: send keys and mouse moves, advance frames or virtual
// time, read state and frame pixels.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/color.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/platform/text/text_freetype.h"
#include "runtime/runtime.h"
#include "runtime/system/program_thread.h"

namespace testing_support {

using namespace std::chrono_literals;

template <typename Program>
class Harness {
 public:
  explicit Harness(int width = 1024, int height = 768, double hz = 60.0,
                   std::string decimal_separator = ".")
      : platform(width, height, hz),
        text([this](const std::string& w) { warnings.push_back(w); }),
        rt(platform, text, std::move(decimal_separator)),
        program(rt) {
    rt.start(program);
  }

  // Sends one key and runs until it has been handled, nested actions included.
  void key(int vk) {
    platform.push_key(vk);
    drain();
  }
  void keys(std::initializer_list<int> vks) {
    for (int k : vks) key(k);
  }
  void mouse(float x, float y) {
    platform.push_mouse(x, y);
    drain();
  }
  // Runs top-level loop steps until `n` more frames have been shown.
  void frames(long n) {
    const long target = platform.frames_presented() + n;
    while (!rt.ended() && platform.frames_presented() < target) {
      if (rt.step() == runtime::Runtime::Step::Idle) return;  // nothing will ever change
    }
  }
  // Runs until the virtual clock has reached `t` from now.
  void advance(runtime::Time t) {
    const runtime::Time target = platform.now() + t;
    while (!rt.ended() && platform.now() < target) {
      if (rt.step() == runtime::Runtime::Step::Idle) {
        platform.sleep_until(target);
      }
    }
  }
  // Runs until nothing is left to do: no event, no enabled timer.
  void settle(long max_frames = 1'000'000) {
    const long limit = platform.frames_presented() + max_frames;
    while (!rt.ended() && platform.frames_presented() < limit) {
      if (rt.step() == runtime::Runtime::Step::Idle) return;
    }
  }

  runtime::Color pixel(int x, int y) const { return rt.frame().at(x, y); }
  bool ended() const { return rt.ended(); }
  const runtime::Frame& frame() const { return rt.frame(); }

  runtime::HeadlessPlatform platform;
  std::vector<std::string> warnings;
  runtime::FreeTypeText text;
  runtime::Runtime rt;
  Program program;

 private:
  void drain() {
    while (!rt.ended() && !platform.script_empty()) rt.step();
  }
};

// Runs `body` on a thread with the program's large stack, as app::launch runs a program, for
// tests that nest handlers deeply. gtest assertions work inside it.
template <typename Body>
void on_program_stack(Body&& body) {
  runtime::run_on_program_thread(std::forward<Body>(body));
}

// Pixels of `colour` inside and outside a rectangle, for "drawn in its box and clipped to it".
struct InkCount {
  long inside = 0;
  long outside = 0;
};

inline InkCount count_ink(const runtime::Frame& f, runtime::Color colour, const runtime::Rect& box,
                          const runtime::Rect& search) {
  InkCount c;
  const runtime::Rect s = runtime::intersect(search, f.bounds());
  for (int y = s.y; y < s.bottom(); ++y) {
    for (int x = s.x; x < s.right(); ++x) {
      if (f.at(x, y) != colour) continue;
      if (box.contains(x, y)) {
        ++c.inside;
      } else {
        ++c.outside;
      }
    }
  }
  return c;
}

}  // namespace testing_support
