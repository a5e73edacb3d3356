// Scale check: the device pixels the window covers against the display's, in words.
#include "app/scale_check.h"

#include <cmath>

#include "runtime/display_lines.h"

namespace app {

using namespace runtime;

namespace {

std::string size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// "column 1365", "columns 1365-1366".
std::string span(const char* one, const char* many, int from, int to) {
  if (from == to) return std::string(one) + " " + std::to_string(from);
  return std::string(many) + " " + std::to_string(from) + "-" + std::to_string(to);
}

// The columns or rows beyond the window's (left uncovered) or beyond the display's (cut off).
void edge(std::vector<std::string>& uncovered, std::vector<std::string>& cut, const char* one,
          const char* many, int window, int display) {
  // Columns and rows count from 0, so the last one is the size minus 1: a window 1364 wide on a
  // display 1366 wide leaves "columns 1364-1365" uncovered. Equal sizes add nothing to either
  // list.
  if (window < display) uncovered.push_back(span(one, many, window, display - 1));
  if (window > display) cut.push_back(span(one, many, display, window - 1));
}

// `parts` must not be empty, since parts[0] is read regardless; scale_warning tests for that
// first. Two entries are the most it gets, one from the column call of edge and one from the row
// call.
std::string joined(const std::vector<std::string>& parts) {
  return parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0];
}

// " is" for one column or row, " are" for more.
const char* verb(const std::vector<std::string>& parts) {
  // A hyphen marks a range, because span writes one only between two different numbers. "column
  // 1365" takes " is"; "columns 1364-1365", or a column joined with a row, takes " are".
  return parts.size() == 1 && parts[0].find('-') == std::string::npos ? " is" : " are";
}

}  // namespace

Shown shown_on_display(const Platform& platform) {
  if (auto s = platform.shown()) return *s;
  Shown s;
  s.width = platform.width();
  s.height = platform.height();
  const DisplayMode native = platform.native_mode();
  // Where the native mode is unknown the window is taken to be the display.
  s.display = native.width > 0 && native.height > 0 ? native : DisplayMode{s.width, s.height, 0};
  // In this fallback any difference in size counts as scaling, so scale_warning never describes it
  // as uncovered or cut off. With the native mode unknown the two sizes are equal, and no warning
  // follows.
  s.scaled = s.width != s.display.width || s.height != s.display.height;
  return s;
}

bool one_to_one(const Shown& s) {
  return !s.scaled && s.width == s.display.width && s.height == s.display.height;
}

std::optional<std::string> scale_warning(const Shown& s) {
  if (one_to_one(s) || s.display.width <= 0 || s.display.height <= 0) return std::nullopt;
  const std::string how = s.scale > 0
                              ? " (logical size " + size(s.logical_width, s.logical_height) +
                                    " at scale " + format_scale(s.scale) + ")"
                              : "";
  if (s.scaled && s.scale <= 0) {
    // All a backend without its own account can tell: the window against the native mode.
    return "the window is " + size(s.width, s.height) +
           " pixels but the display's native mode is " + size(s.display.width, s.display.height) +
           ": pixels are scaled, not one to one";
  }
  if (s.scaled) {
    return "the display has " + size(s.display.width, s.display.height) +
           " device pixels and the window's pixels are scaled onto " + size(s.width, s.height) +
           " of them" + how + ": not one to one";
  }
  // Here the pixels are not scaled yet the sizes differ, so at least one list gets an entry. Both
  // can: a 1400x700 window on a 1366x768 display leaves rows 700-767 uncovered and has columns
  // 1366-1399 cut off.
  std::vector<std::string> uncovered;
  std::vector<std::string> cut;
  edge(uncovered, cut, "column", "columns", s.width, s.display.width);
  edge(uncovered, cut, "row", "rows", s.height, s.display.height);
  std::string line = "the display has " + size(s.display.width, s.display.height) +
                     " device pixels but the window covers " + size(s.width, s.height) + how + ":";
  // Appended piece by piece: mingw's gcc 12 takes `" " + string` here for an overlapping copy.
  if (!uncovered.empty()) {
    line.append(" ").append(joined(uncovered)).append(verb(uncovered)).append(" left uncovered");
  }
  if (!cut.empty()) {
    line.append(uncovered.empty() ? " " : "; ").append(joined(cut)).append(" of the window");
    line.append(verb(cut)).append(" cut off");
  }
  return line;
}

std::optional<std::string> scale_warning(const Platform& platform) {
  return scale_warning(shown_on_display(platform));
}

std::vector<std::string> ScaleCheck::check(const Platform& platform) {
  return check(shown_on_display(platform));
}

std::vector<std::string> ScaleCheck::check(const Shown& s) {
  std::vector<std::string> lines;
  // Returning before told_ and told_also_ are touched keeps a passing state from being printed or
  // remembered; the next settled one is compared with the last settled one.
  if (!s.settled) return lines;
  const std::string warning = scale_warning(s).value_or("");
  if (warning != told_ && !warning.empty()) lines.push_back(warning);
  // Stored even when empty, so a return to one to one forgets the old warning and the same fault
  // is told again if it comes back.
  told_ = warning;
  std::string also;
  for (const DisplayInfo& d : s.also_on) {
    also += (also.empty() ? "" : ", ") + display_label(d) + " at scale " + format_scale(d.scale);
  }
  if (!also.empty()) {
    also = "the window also shows on " + also +
           ", where its pixels are scaled: they are one to one only on the display it is full "
           "screen on, at scale " +
           format_scale(s.scale > 0 ? s.scale : 1.0);
  }
  // Compared apart from the main warning, so a change in one does not print the other again.
  if (also != told_also_ && !also.empty()) lines.push_back(also);
  told_also_ = also;
  return lines;
}

}  // namespace app
