// Key A: the blocking red, green and blue sweep. It runs inside the key handler and yields once
// per step, so every step is one displayed frame and keys are handled between steps.
#include <cstdint>

#include "compact/failure.h"
#include "compact/ostiv.h"

namespace compact {

namespace {
struct Ramp {
  int component;  // 0 red, 1 green, 2 blue
  bool up;
};
constexpr Ramp kRamps[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
}  // namespace

// Every statement that can fail is skipped on failure and the sweep goes on; End and a failure of
// a key handled inside DoEvents are not failures of the sweep and pass through, and a failure of
// the display ends the sweep at once.
void Ostiv::rgb_sweep() {
  struct Running {
    int& depth;
    explicit Running(int& d) : depth(d) { ++depth; }
    ~Running() { --depth; }
  } running(sweep_depth_);
  skip_failure([&] { hide_marks(); });
  for (const Ramp& ramp : kRamps) {
    // Start, end and step are fixed when the ramp begins; a digit key reaches the next ramp.
    const std::int16_t start = ramp.up ? 0 : 255;
    const std::int16_t end = ramp.up ? 255 : 0;
    const auto step = static_cast<std::int16_t>(ramp.up ? gap : -gap);
    // Both bounds count: the value runs while it has not passed the end.
    for (std::int16_t value = start; step > 0 ? value <= end : value >= end;
         value = static_cast<std::int16_t>(value + step)) {
      bred = ramp.component == 0 ? value : std::int16_t{0};
      bgreen = ramp.component == 1 ? value : std::int16_t{0};
      bblue = ramp.component == 2 ? value : std::int16_t{0};
      skip_failure([&] { rt.DoEvents(); });
      // Read after DoEvents: a key handled there shows its own colour for this step.
      skip_failure([&] { Label4.Caption = colour_readout(bred, bgreen, bblue); });
      skip_failure([&] { Me.BackColor(runtime::RGB(bred, bgreen, bblue)); });
    }
  }
  skip_failure([&] { show_marks(); });
}

}  // namespace compact
