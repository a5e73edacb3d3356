// Readout texts.
#include "core/readout.h"

#include <cmath>
#include <cstdio>

namespace core {

std::string three_digit(std::int16_t component) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(component));
  return buf;
}

std::string coordinate_text(float value) {
  if (value == 0.0f || std::isnan(value)) return "0";  // no "-0"
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[32];
  const float magnitude = std::fabs(value);
  if (magnitude >= 1e7f) {
    std::snprintf(buf, sizeof buf, "%.6E", static_cast<double>(value));
    // Drop trailing zeros of the mantissa: 1.000000E+07 becomes 1E+07.
    std::string s = buf;
    const auto e = s.find('E');
    std::string mantissa = s.substr(0, e);
    const std::string exponent = s.substr(e);
    if (mantissa.find('.') != std::string::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    return mantissa + exponent;
  }
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  for (char* c = buf; *c != 0; ++c) {
    if (*c == 'e') *c = 'E';  // tiny fractions: 1E-05, like the large ones
  }
  return buf;
}

std::string axis_readout(const char* axis, float position, std::int32_t origin) {
  const float difference = position - static_cast<float>(origin);
  return std::string(axis) + ":" + coordinate_text(difference);
}

}  // namespace core
