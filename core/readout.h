// Readout texts both editions show: three-digit colour components and coordinate texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// 0 gives "000", 7 gives "007", 255 gives "255".
std::string three_digit(std::int16_t component);

// The shortest decimal text of a single-precision value at no more than seven significant
// digits: "-3", "412", "10.5". Magnitudes of 10 000 000 and more take the exponent form
// "1.234568E+07", as the old number formatting did. `separator` stands between the whole and
// the fractional digits: the user's decimal separator ("," in much of Europe).
std::string coordinate_text(float value, std::string_view separator = ".");

// "X:" + coordinate text of (position - origin), the difference taken in single precision.
std::string axis_readout(const char* axis, float position, std::int32_t origin,
                         std::string_view separator);

}  // namespace core
