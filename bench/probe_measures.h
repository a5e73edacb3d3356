// Whole-process measurements of a program on an Xvfb, taken from outside: time to the first
// frame on the screen, peak resident memory, idle CPU time and the pace of a colour ramp.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "xvfb.h"

namespace probe {

// Gives the server's root window a grey no first frame has, so even a black first frame is a
// change on the screen (the server's own root is black). Throws if the display does not open.
void paint_root(const e2e::Xvfb& server);

// How a program's first frame is told from the grey root window.
enum class FirstFrame {
  Black,      // the whole screen black
  Crosshair,  // red lines along the left and top edges, as both editions start
};

struct Subject {
  std::string name;  // for reports
  std::string path;
  FirstFrame first_frame = FirstFrame::Crosshair;
  bool frame_stats = false;  // takes --frame-stats: reports its presented frames at the end
};

struct StartRun {
  double seconds = 0;  // from spawning the process to its first frame on the screen
  long peak_kib = 0;   // VmHWM shortly after the first frame
};

// Starts `subject` on `server`, waits for its first frame, lets it settle for `settle`, reads its
// peak resident memory and ends it. Throws std::runtime_error when it does not show up.
StartRun measure_start(const e2e::Xvfb& server, const Subject& subject,
                       std::chrono::milliseconds settle);

// Fraction of one core the program uses over `duration`, after its first frame, a settling
// second, the keys in `keys` (xdotool names) and `after_keys`.
double measure_idle(const e2e::Xvfb& server, const Subject& subject,
                    const std::vector<std::string>& keys, std::chrono::milliseconds after_keys,
                    std::chrono::milliseconds duration);

struct Pacing {
  long steps = 0;       // ramp steps between the first and the last change seen
  double seconds = 0;   // time between those two changes
  long unseen = 0;      // steps among them whose colour never reached the screen
  long changes = 0;     // colour changes seen
  std::string stopped;  // why sampling ended before `duration`, or ""
  // With frame_stats: the ramp step on screen when the program was told to end, and the frames
  // it had presented by then (its first frame and A's frame before the first step).
  long last_step = 0;
  long frames = 0;
};

// Presses A on a program whose A ramps red up from black and down again in steps of one (the
// full edition's dimming, the compact edition's sweep), samples the screen's background as fast
// as the server answers for `duration` and counts the steps that went by.
Pacing measure_pacing(const e2e::Xvfb& server, const Subject& subject,
                      std::chrono::milliseconds duration);

}  // namespace probe
