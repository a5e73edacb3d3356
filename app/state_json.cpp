// JSON text of the state answer, written by hand: a fixed set of numbers, booleans and one
// plain program name needs no library.
#include "app/state_json.h"

#include "app/scale_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

using runtime::blue_of;
using runtime::Color;
using runtime::green_of;
using runtime::red_of;

// The shortest text that reads back as the same float; null for what JSON cannot hold. Through
// printf rather than std::to_chars, which the browser build's library lacks for floats; the
// programs keep the "C" locale, so the point is a point.
std::string number(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

// Appended piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on "[" + std::to_string(...).
std::string colour(Color c) {
  std::string out("[");
  out.append(std::to_string(red_of(c))).append(",");
  out.append(std::to_string(green_of(c))).append(",");
  return out.append(std::to_string(blue_of(c))).append("]");
}

std::string flag(bool on) { return on ? "true" : "false"; }

std::string flag(const std::optional<bool>& on) { return on ? flag(*on) : "null"; }

}  // namespace

std::string format_state_json(const ProgramState& s, const WindowPlace& place) {
  std::string out = "{\"program\":\"" + s.program + "\"";
  out += ",\"crosshair\":{\"x\":" + number(s.centre_x) + ",\"y\":" + number(s.centre_y) + "}";
  out += ",\"origin\":{\"x\":" + std::to_string(s.origin_x) +
         ",\"y\":" + std::to_string(s.origin_y) + "}";
  out += ",\"step\":" + std::to_string(s.step);
  out += ",\"background\":" + colour(s.background);
  out += ",\"line\":" + colour(s.line);
  out += ",\"ramp\":{\"running\":" + flag(s.ramp_running) +
         ",\"colour\":" + (s.ramp_running ? colour(s.ramp_colour) : "null") + "}";
  out += ",\"help\":" + flag(s.help);
  out += ",\"grid\":" + flag(s.grid);
  out += ",\"centre_finder\":" + flag(s.centre_finder);
  out += ",\"mouse_follow\":" + flag(s.mouse_follow);
  out += ",\"window\":{\"width\":" + std::to_string(place.width) +
         ",\"height\":" + std::to_string(place.height) +
         ",\"full_screen\":" + flag(place.full_screen) + "}";
  out += ",\"display\":" + std::to_string(place.display);
  out += ",\"frame_clock\":{\"hz\":" +
         number(static_cast<float>(std::round(place.frame_hz * 100) / 100)) +
         ",\"refresh\":" + (place.refresh_known ? "\"display\"" : "\"unknown\"") +
         ",\"paced_by\":" + (place.display_paces ? "\"display\"" : "\"clock\"") + "}";
  const runtime::Shown& shown = place.shown;
  out += ",\"shown\":{\"width\":" + std::to_string(shown.width) +
         ",\"height\":" + std::to_string(shown.height) +
         ",\"display_width\":" + std::to_string(shown.display.width) +
         ",\"display_height\":" + std::to_string(shown.display.height) +
         ",\"scaled\":" + flag(shown.scaled) + ",\"one_to_one\":" + flag(one_to_one(shown)) + "}";
  out += ",\"kept_awake\":" + flag(place.kept_awake) + "}";
  return out;
}

}  // namespace app
