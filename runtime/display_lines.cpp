// The words for a display: the run's display lines and the --list-displays listing.
#include "runtime/display_lines.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace runtime {

namespace {

std::string format_mode(const DisplayMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height);
}

// "1092.8", "533.33": a logical size as the mode over the scale makes it, to two decimals.
std::string fraction(double v) {
  // Fixed notation with two decimals guarantees a point in the text, so stripping zeros stops
  // there at the latest: 1200 becomes "1200.00", then "1200.", and loses the point last. Without
  // the point the loop would eat the zeros of 1200 itself.
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << v;
  std::string text = out.str();
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// A line break inside a display's description would split its entry in the listing, which gives
// each display one line.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

std::string display_label(const DisplayInfo& d) {
  return "display " + std::to_string(d.index) + (d.name.empty() ? "" : " (" + d.name + ")");
}

std::string format_hz(double hz) {
  // Zero or less stands for no known rate; display_changed_line passes 0 on purpose to get these
  // words.
  if (hz <= 0) return "refresh rate unknown";
  std::ostringstream out;
  // A rate this close to a whole number prints without decimals: 59.997 gives "60", not "60.00",
  // while 59.94 is 0.06 away and keeps both its decimals.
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
  // Without std::fixed the precision counts significant digits and trailing zeros are dropped, so
  // 1.5 stays "1.5" and 1.33333 gives "1.333".
  out << std::setprecision(4) << scale;
  return out.str();
}

std::string orientation_words(const Orientation& o) {
  std::string out;
  // Each piece brings its own leading comma, so the result can be appended to a line as it is. A
  // rotation other than these three adds nothing.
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
  // A scale of zero or less counts as not known, and one within a millionth of 1 as unscaled;
  // neither is mentioned.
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
  // Every kind other than FullScreenBack and FullScreenRefused reads as "taken away", so only
  // full-screen events belong here.
  const char* how = e.kind == Event::Kind::FullScreenRefused ? "refused" : "taken away";
  return display_label(e.display) + " is not covered: full screen was " + how + " (window " +
         std::to_string(e.width) + "x" + std::to_string(e.height) + ", display " + display + ")";
}

std::string format_displays(const std::vector<DisplayInfo>& displays) {
  std::ostringstream out;
  for (const DisplayInfo& d : displays) {
    out << d.index << "  " << (d.name.empty() ? "(unnamed)" : d.name) << "  "
        << format_mode(d.desktop) << "  " << format_hz(d.desktop.refresh_hz) << "  scale "
        << format_scale(d.scale > 0 ? d.scale : 1.0);
    if (d.native.width > 0 &&
        (d.desktop.width != d.native.width || d.desktop.height != d.native.height)) {
      out << "  (native " << format_mode(d.native) << ")";
    }
    // The positive scale also guards the divisions below. A mode 800 pixels wide at scale 1.5
    // shows "533.33" as the size before truncation.
    if (d.logical_width > 0 && d.logical_height > 0 && d.scale > 0) {
      out << "  (logical " << d.logical_width << "x" << d.logical_height << ", truncated from "
          << fraction(d.desktop.width / d.scale) << "x" << fraction(d.desktop.height / d.scale)
          << ": a full-screen window covers " << d.cover_width << "x" << d.cover_height << ")";
    }
    if (!d.description.empty()) out << "  \"" << one_line(d.description) << '"';
    out << '\n';
  }
  return out.str();
}

}  // namespace runtime
