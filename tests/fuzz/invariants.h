// What must hold for either edition's state after every event: colour components in 0 … 255,
// gap in 1 … 9, flags 0 or -1, the dimming timer running exactly while dimming is on. Fields an
// edition lacks are skipped, so features plug in as they land.
#pragma once

#include <string>

namespace fuzz {

template <typename Program>
std::string broken_invariants(const Program& p) {
  std::string bad;
  auto range = [&](const char* name, int value, int low, int high) {
    if (value < low || value > high) {
      bad += std::string(bad.empty() ? "" : "; ") + name + " = " + std::to_string(value) +
             " (allowed " + std::to_string(low) + " … " + std::to_string(high) + ")";
    }
  };
  auto flag = [&](const char* name, int value) {
    if (value != 0 && value != -1) {
      bad += std::string(bad.empty() ? "" : "; ") + name + " = " + std::to_string(value) +
             " (a flag is 0 or -1)";
    }
  };
  range("bred", p.bred, 0, 255);
  range("bgreen", p.bgreen, 0, 255);
  range("bblue", p.bblue, 0, 255);
  if constexpr (requires {
                  p.lred;
                  p.lgreen;
                  p.lblue;
                }) {
    range("lred", p.lred, 0, 255);
    range("lgreen", p.lgreen, 0, 255);
    range("lblue", p.lblue, 0, 255);
  }
  range("gap", p.gap, 1, 9);
  if constexpr (requires { p.dimphase; }) range("dimphase", p.dimphase, 0, 5);
  if constexpr (requires { p.autodim; }) flag("autodim", p.autodim);
  if constexpr (requires { p.mousemode; }) flag("mousemode", p.mousemode);
  if constexpr (requires { p.helpon; }) flag("helpon", p.helpon);
  if constexpr (requires { p.patternon; }) flag("patternon", p.patternon);
  if constexpr (requires {
                  p.Timer1.Enabled;
                  p.autodim;
                }) {
    if (p.Timer1.Enabled != (p.autodim != 0)) {
      bad += std::string(bad.empty() ? "" : "; ") +
             "Timer1.Enabled = " + (p.Timer1.Enabled ? "true" : "false") +
             " but autodim = " + std::to_string(p.autodim);
    }
  }
  return bad;
}

}  // namespace fuzz
