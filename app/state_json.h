// The control channel's state answer: a program's state, its window and display as one line of
// JSON.
#pragma once

#include <string>

#include "app/program_state.h"
#include "runtime/platform/platform.h"

namespace app {

struct WindowPlace {
  int width = 0;  // the window, in pixels
  int height = 0;
  bool full_screen = true;  // as the display system last said
  int display = 0;          // the index --display counts
  // The frame clock: its rate, whether the display gave it, and whether presents that wait for
  // the display are trusted to pace now.
  double frame_hz = 60;
  bool refresh_known = true;
  bool display_paces = false;
  // Where the window's pixels land: the device pixels covered, the display's, and whether they
  // are one to one over the whole display.
  runtime::Shown shown;
  bool kept_awake = false;  // the system accepted keeping the display from blanking
};

// One JSON object on one line, no line end. Colours are [red, green, blue] arrays; a feature
// the edition lacks is null; the ramp's colour is null while it does not run; the frame clock's
// rate to the hundredth of a hertz.
std::string format_state_json(const ProgramState& state, const WindowPlace& place);

}  // namespace app
