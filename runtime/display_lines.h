// The words a run and a listing use for a display: its label, its refresh rate and scale, and
// the one line printed when the covered display changes, is covered or not, or goes away.
#pragma once

#include <string>

#include "runtime/platform/platform.h"

namespace runtime {

// "display 0 (DP-1)", or "display 0" for a display with no name.
std::string display_label(const DisplayInfo& d);
// "60 Hz", "59.94 Hz", or "refresh rate unknown".
std::string format_hz(double hz);
// "1.5", "2", "1.25": a scale as a user sets it.
std::string format_scale(double scale);
// "display 0 (DP-1) is now 1600x1200 at 60 Hz", with ", scale 1.5" where the desktop is scaled
// and ", rotated 90 degrees" where the picture is turned.
std::string display_changed_line(const DisplayInfo& d);
// "display 1 (DUMMY1) went away; the test ends".
std::string display_lost_line(const DisplayInfo& d);
// For the full-screen events: "display 0 (HEADLESS-1) is not covered: full screen was refused
// (window 1196x773, display 1200x800)", the same with "taken away", and "display 0 (HEADLESS-1)
// is covered again: full screen, 1200x800". Sizes in device pixels.
std::string full_screen_line(const Event& e);

}  // namespace runtime
