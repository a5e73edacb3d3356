// The words a run and a listing use for a display: its label, its refresh rate and scale, the
// one line printed when the covered display changes, is covered or not, or goes away, and the
// --list-displays listing.
#pragma once

#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace runtime {

// "display 0 (DP-1)", or "display 0" for a display with no name.
std::string display_label(const DisplayInfo& d);
// "60 Hz", "59.94 Hz", or "refresh rate unknown".
std::string format_hz(double hz);
// "1.5", "2", "1.25": a scale as a user sets it.
std::string format_scale(double scale);
// ", rotated 180 degrees", ", mirrored left to right", ...: how the desktop is turned and
// mirrored on the panel; "" when it is neither.
std::string orientation_words(const Orientation& o);
// "paced at 60 Hz": the rate the frame clock runs at on a display that gives none. The run's
// lines say "refresh rate unknown, paced at 60 Hz" and its frame report "refresh rate: unknown,
// paced at 60 Hz".
std::string paced_at(double paced_hz);
// "display 0 (DP-1) is now 1600x1200 at 60 Hz", with ", scale 1.5" where the desktop is scaled
// and the orientation's words where it is turned or mirrored;
// on a display with no rate "display 0 is now 800x600, refresh rate unknown, paced at 60 Hz".
std::string display_changed_line(const DisplayInfo& d, double paced_hz);
// "display 1 (DUMMY1) went away; the test ends".
std::string display_lost_line(const DisplayInfo& d);
// For the full-screen events: "display 0 (HEADLESS-1) is not covered: full screen was refused
// (window 1196x773, display 1200x800)", the same with "taken away", and "display 0 (HEADLESS-1)
// is covered again: full screen, 1200x800". Sizes in device pixels.
std::string full_screen_line(const Event& e);

// One line per display for --list-displays: index, name, mode in device pixels, refresh rate,
// scale, the native mode where it differs, the logical size where it is truncated, and the
// display's description.
std::string format_displays(const std::vector<DisplayInfo>& displays);

}  // namespace runtime
