// The eight background presets' colours, as tests name them.
#pragma once

#include "base/color.h"

namespace testing_support::colours {

// Compile-time colours built from channels that are either 0 or 255, giving all eight such
// combinations; as inline constexpr constants they can be included from several test sources
// without clashing definitions.
inline constexpr runtime::Color kRed = runtime::RGB(255, 0, 0);
inline constexpr runtime::Color kGreen = runtime::RGB(0, 255, 0);
inline constexpr runtime::Color kBlue = runtime::RGB(0, 0, 255);
inline constexpr runtime::Color kYellow = runtime::RGB(255, 255, 0);
inline constexpr runtime::Color kMagenta = runtime::RGB(255, 0, 255);
inline constexpr runtime::Color kCyan = runtime::RGB(0, 255, 255);
inline constexpr runtime::Color kWhite = runtime::RGB(255, 255, 255);
inline constexpr runtime::Color kBlack = runtime::RGB(0, 0, 0);

}  // namespace testing_support::colours
