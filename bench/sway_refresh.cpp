// sway_refresh: the ramp's pace on sway 1.7 headless when the output's refresh rate changes under
// it (1280x720, 60 -> 30 -> 60 Hz by swaymsg while the A ramp runs), beside fresh starts at those
// rates. Steps are counted from the output read back through screencopy, not from the program.
// Needs no display. Usage: sway_refresh [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "control_client.h"
#include "screencopy.h"
#include "session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Places each colour of the A ramp: red, green, blue each up 0..255 and down again, 512 steps a
// component (the bound shown twice), in steps of one.
struct Ramp {
  long index = -1;
  long steps = 0;
  int first_component = -1;
  int first_value = 0;

  void see(runtime::Color c) {
    const int v[3] = {runtime::red_of(c), runtime::green_of(c), runtime::blue_of(c)};
    int lit = -1;
    for (int i = 0; i < 3; ++i) {
      if (v[i] == 0) continue;
      if (lit >= 0) return;  // not a ramp colour
      lit = i;
    }
    constexpr long kCycle = 3 * 512;
    if (index < 0) {
      // A colour alone does not say whether its component rises or falls: the first two
      // colours seen do, and counting starts at the second.
      if (lit < 0) return;
      if (first_component < 0 || (lit == first_component && v[lit] == first_value)) {
        first_component = lit;
        first_value = v[lit];
        return;
      }
      const bool falling = lit == first_component && v[lit] < first_value;
      index = 512L * lit + (falling ? 511 - v[lit] : v[lit]);
      return;
    }
    long ahead = kCycle;
    auto consider = [&](long place) {
      ahead = std::min(ahead, ((place - index) % kCycle + kCycle) % kCycle);
    };
    if (lit < 0) {
      for (long p : {511L, 1023L, 1535L}) consider(p);
    } else {
      consider(512L * lit + v[lit]);
      consider(512L * lit + 511 - v[lit]);
    }
    if (ahead == 0 || ahead == kCycle) return;
    index = (index + ahead) % kCycle;
    steps += ahead;
  }
};

// Steps a second over `seconds`, from the first change of colour seen to the last.
double pace(const wayland_e2e::Sway& sway, double seconds) {
  Ramp ramp;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  Clock::time_point first{};
  Clock::time_point last{};
  long first_steps = 0;
  long last_steps = 0;
  std::string error;
  while (Clock::now() < end) {
    // Every capture makes sway draw the output: sampled sparingly, so the readings disturb the
    // compositor's own pace less. The steps between two samples are counted all the same.
    std::this_thread::sleep_for(40ms);
    const auto f = wayland_e2e::capture_output(sway.socket_path(), 0, error);
    const auto now = Clock::now();
    if (!f || f->width() < 600) continue;
    const long before = ramp.steps;
    const bool placed = ramp.index >= 0;
    ramp.see(f->at(f->width() / 3, f->height() / 3));
    if (!placed && ramp.index >= 0) {
      first = now;
      first_steps = ramp.steps;
    }
    if (ramp.steps != before) {
      last = now;
      last_steps = ramp.steps;
    }
  }
  const double span = std::chrono::duration<double>(last - first).count();
  return span > 0 ? static_cast<double>(last_steps - first_steps) / span : 0;
}

void set_rate(const wayland_e2e::Sway& sway, int hz) {
  sway.message({"output", "HEADLESS-1", "mode", "1280x720@" + std::to_string(hz) + "Hz"});
  std::this_thread::sleep_for(500ms);
}

struct Run {
  e2e::Process process;
  e2e::ControlClient control;
  explicit Run(wayland_e2e::Sway& sway, const std::string& program)
      : process([&] {
          e2e::ProcessOptions o =
              sway.client({sway.program(program), "--control", "--frame-stats"});
          o.stdin_pipe = true;
          return o;
        }()),
        control(process) {
    control.send("state");
    std::this_thread::sleep_for(1s);
    control.send("keys A");
    std::this_thread::sleep_for(500ms);
  }
  ~Run() {
    control.send("quit");
    process.wait(10s);
    if (std::getenv("SWAY_REFRESH_VERBOSE") != nullptr) std::fputs(process.err().c_str(), stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 3.0;
  wayland_e2e::Sway sway(1, {"output HEADLESS-1 mode 1280x720@60Hz position 0 0 scale 1"});
  for (const std::string program : {"ostiv23", "ostiv"}) {
    double fresh60 = 0;
    double fresh30 = 0;
    {
      set_rate(sway, 60);
      const Run run(sway, program);
      fresh60 = pace(sway, seconds);
    }
    {
      set_rate(sway, 30);
      const Run run(sway, program);
      fresh30 = pace(sway, seconds);
    }
    set_rate(sway, 60);
    double start60 = 0;
    double after30 = 0;
    double after60 = 0;
    {
      const Run run(sway, program);
      start60 = pace(sway, seconds);
      set_rate(sway, 30);
      after30 = pace(sway, seconds);
      set_rate(sway, 60);
      after60 = pace(sway, seconds);
    }
    double again60 = 0;
    {
      // A fresh start on the output that went 60 -> 30 -> 60 Hz: the compositor's pace alone.
      const Run run(sway, program);
      again60 = pace(sway, seconds);
    }
    std::printf(
        "%s on sway headless 1280x720: 60 Hz from start %.1f steps/s (fresh %.1f); "
        "after 60 -> 30 Hz %.1f steps/s (fresh start at 30 Hz %.1f); after 30 -> 60 Hz "
        "%.1f steps/s (fresh start there %.1f)\n",
        program.c_str(), start60, fresh60, after30, fresh30, after60, again60);
  }
  return 0;
}
