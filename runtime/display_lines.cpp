// The words for a display, shared by the run's display lines and --list-displays.
#include "runtime/display_lines.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace runtime {

std::string display_label(const DisplayInfo& d) {
  return "display " + std::to_string(d.index) + (d.name.empty() ? "" : " (" + d.name + ")");
}

std::string format_hz(double hz) {
  if (hz <= 0) return "refresh rate unknown";
  std::ostringstream out;
  if (std::abs(hz - std::round(hz)) < 0.005) {
    out << static_cast<long>(std::lround(hz));
  } else {
    out << std::fixed << std::setprecision(2) << hz;
  }
  out << " Hz";
  return out.str();
}

std::string format_scale(double scale) {
  std::ostringstream out;
  out << std::setprecision(4) << scale;
  return out.str();
}

std::string orientation_words(const Orientation& o) {
  std::string out;
  if (o.rotation == 90) out += ", rotated 90 degrees counterclockwise";
  if (o.rotation == 180) out += ", rotated 180 degrees";
  if (o.rotation == 270) out += ", rotated 90 degrees clockwise";
  if (o.mirrored_x) out += ", mirrored left to right";
  if (o.mirrored_y) out += ", mirrored top to bottom";
  return out;
}

std::string paced_at(double paced_hz) { return "paced at " + format_hz(paced_hz); }

std::string display_changed_line(const DisplayInfo& d, double paced_hz) {
  std::string line = display_label(d) + " is now " + std::to_string(d.desktop.width) + "x" +
                     std::to_string(d.desktop.height);
  line += d.desktop.refresh_hz > 0 ? " at " + format_hz(d.desktop.refresh_hz)
                                   : ", " + format_hz(0) + ", " + paced_at(paced_hz);
  if (d.scale > 0 && std::abs(d.scale - 1.0) > 1e-6) line += ", scale " + format_scale(d.scale);
  return line + orientation_words(d.orientation);
}

std::string display_lost_line(const DisplayInfo& d) {
  return display_label(d) + " went away; the test ends";
}

std::string full_screen_line(const Event& e) {
  const std::string display =
      std::to_string(e.display.desktop.width) + "x" + std::to_string(e.display.desktop.height);
  if (e.kind == Event::Kind::FullScreenBack) {
    return display_label(e.display) + " is covered again: full screen, " + display;
  }
  const char* how = e.kind == Event::Kind::FullScreenRefused ? "refused" : "taken away";
  return display_label(e.display) + " is not covered: full screen was " + how + " (window " +
         std::to_string(e.width) + "x" + std::to_string(e.height) + ", display " + display + ")";
}

}  // namespace runtime
