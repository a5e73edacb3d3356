// Readout texts.
#include "core/readout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace core {

// As "%03d" prints it, zeros after the sign, without the formatter: a sweep prints three a step.
std::string three_digit(std::int16_t component) {
  const int value = component;
  const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const int length = static_cast<int>(end - digits);
  std::string text(value < 0 ? 1 : 0, '-');
  text.append(static_cast<std::size_t>(std::max(0, 3 - static_cast<int>(text.size()) - length)),
              '0');
  text.append(digits, static_cast<std::size_t>(length));
  return text;
}

namespace {

// The C library formats in the "C" locale (nothing here changes it), so its separator is '.'.
std::string with_separator(std::string text, std::string_view separator) {
  if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
  return text;
}

std::string c_locale_text(float value) {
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

}  // namespace

std::string coordinate_text(float value, std::string_view separator) {
  return with_separator(c_locale_text(value), separator);
}

std::string axis_readout(const char* axis, float position, std::int32_t origin,
                         std::string_view separator) {
  const float difference = position - static_cast<float>(origin);
  return std::string(axis) + ":" + coordinate_text(difference, separator);
}

}  // namespace core
