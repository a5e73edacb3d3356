// Rounding to the nearest integer with halves going to the even neighbour, as the old runtime
// converted numbers to integers (10.5 gives 10, 11.5 gives 12, -2.5 gives -2).
#pragma once

#include <cmath>

namespace core {

// Independent of the floating-point rounding mode; NaN stays NaN, so callers check ranges.
inline double round_half_even(double value) {
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

}  // namespace core
