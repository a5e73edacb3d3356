// Plays one stream on the headless backend with the program wrapped so that its state is checked
// after every key, mouse move and presented frame, at whatever depth the event was handled.
#pragma once

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "base/keys.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/runtime.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/stream.h"

namespace fuzz {

// Thrown out of a handler when a check fails. Not a std::exception, so no program code that skips
// its own failures can swallow it.
struct Broken {
  std::string what;
};

using Trace = std::function<void(const std::string&)>;

template <typename Program>
class Checked final : public runtime::FormProgram {
 public:
  explicit Checked(runtime::Runtime& rt) : program(rt), rt_(rt) {}
  runtime::Form& form() override { return program.form(); }
  void Form_Load() override {
    program.Form_Load();
    check("Form_Load");
  }
  void Form_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) override {
    ++events;
    const int key = KeyCode;
    note("key " + std::to_string(key));
    program.Form_KeyDown(KeyCode, Shift);
    check("key " + std::to_string(key));
  }
  void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) override {
    ++events;
    char where[64];
    std::snprintf(where, sizeof where, "mouse %.9g %.9g", static_cast<double>(X),
                  static_cast<double>(Y));
    note(where);
    program.Form_MouseMove(Button, Shift, X, Y);
    check(where);
  }

  void check(const std::string& after) const {
    const std::string bad = broken_invariants(program);
    if (!bad.empty()) throw Broken{"after " + after + ": " + bad};
  }

  Program program;
  long events = 0;
  int deepest = 0;  // most DoEvents calls running when an event was handled
  Trace trace;

 private:
  void note(const std::string& what) {
    deepest = std::max(deepest, rt_.nesting());
    if (trace) {
      trace("t=" + std::to_string(rt_.platform().now().count()) +
            "ns depth=" + std::to_string(rt_.nesting()) + " " + what);
    }
  }
  runtime::Runtime& rt_;
};

struct Outcome {
  std::string failure;  // empty when every check held
  long events = 0;      // keys and mouse moves handled, advances and resizes reached
  long frames = 0;
  int deepest = 0;  // most DoEvents calls running at once
};

template <typename Program>
Outcome run_stream(const Stream& stream, runtime::TextService& text, const Trace& trace = {}) {
  Outcome out;
  runtime::HeadlessPlatform platform(stream.width, stream.height);
  runtime::Runtime rt(platform, text);
  Checked<Program> program(rt);
  program.trace = trace;

  // The whole stream goes into the backend's script at once, so events arrive wherever the
  // program is, nested animations included.
  const runtime::Time period = platform.frame_period();
  runtime::Time t{0};
  runtime::Time first_esc = runtime::Time::max();
  std::vector<runtime::Time> reached;  // when each advance or resize is due
  for (const Step& s : stream.steps) {
    t += s.before;
    switch (s.kind) {
      case Step::Kind::Key:
        platform.push_key(s.key, t);
        if (s.key == runtime::vk::Escape && t < first_esc) first_esc = t;
        break;
      case Step::Kind::Mouse:
        platform.push_mouse(s.x, s.y, t);
        break;
      case Step::Kind::Resize:
        if (s.refresh_hz > 0) {
          platform.change_display({s.width, s.height, s.refresh_hz}, 1, t);
        } else {
          platform.resize(s.width, s.height, t);
        }
        reached.push_back(t);
        break;
      case Step::Kind::Frames:
        t += period * s.frames;
        reached.push_back(t);
        break;
      case Step::Kind::Time:
        t += s.time;
        reached.push_back(t);
        break;
    }
  }

  long after_esc = 0;
  platform.on_present = [&](const runtime::Frame& frame, long) {
    ++out.frames;
    program.check("a frame");
    if (frame.width() != platform.width() || frame.height() != platform.height() ||
        rt.Screen.Width != static_cast<float>(platform.width() * runtime::kTwipsPerPixel) ||
        rt.Screen.Height != static_cast<float>(platform.height() * runtime::kTwipsPerPixel)) {
      throw Broken{"frame " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                   " on a display of " + std::to_string(platform.width()) + "x" +
                   std::to_string(platform.height())};
    }
    if (platform.now() >= first_esc && ++after_esc > 1) {
      throw Broken{"Esc at " + std::to_string(first_esc.count()) +
                   " ns has not ended the program a frame later (depth " +
                   std::to_string(rt.nesting()) + ")"};
    }
  };

  try {
    rt.start(program);
    while (!rt.ended()) {
      if (rt.step() == runtime::Runtime::Step::Idle) {
        out.failure = "the stream is over and Esc has not ended the program";
        break;
      }
    }
  } catch (const Broken& b) {
    out.failure = b.what;
  } catch (const std::exception& e) {
    out.failure = std::string("an exception left the event loop: ") + e.what();
  } catch (...) {
    out.failure = "an exception of unknown type left the event loop";
  }
  out.events = program.events;
  out.deepest = program.deepest;
  for (runtime::Time r : reached) out.events += r <= platform.now() ? 1 : 0;
  return out;
}

}  // namespace fuzz
