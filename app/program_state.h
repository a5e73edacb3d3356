// What a program tells a control channel about itself: its form state in plain values, for the
// channel's state answer. Each edition gives what it has; a feature it lacks is left out.
#pragma once

#include <optional>
#include <string>

#include "base/color.h"

namespace app {

struct ProgramState {
  std::string program;  // "ostiv23" or "ostiv"
  float centre_x = 0;   // the crosshair centre, in pixels
  float centre_y = 0;
  int origin_x = 0;  // the X/Y readouts' origin
  int origin_y = 0;
  int step = 1;                       // gap, 1 to 9
  runtime::Color background = 0;      // the background colour state
  runtime::Color line = 0;            // the crosshair's colour
  bool ramp_running = false;          // the ramp (full) or sweep (compact) is running
  runtime::Color ramp_colour = 0;     // its colour now, while it runs
  bool help = false;                  // the key help is on
  std::optional<bool> grid;           // the numbered grid (full edition only)
  std::optional<bool> centre_finder;  // the centre finder's circle runs (full edition only)
  std::optional<bool> mouse_follow;   // the crosshair follows the mouse (full edition only)
};

// Implemented by a program that a control channel can ask for its state.
class ReportsState {
 public:
  virtual ProgramState program_state() const = 0;

 protected:
  ~ReportsState() = default;
};

}  // namespace app
