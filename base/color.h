// Colour values as the programs use them: r + 256*g + 65536*b, red in the low byte.
#pragma once

#include <cstdint>

namespace runtime {

using Color = std::uint32_t;

constexpr Color RGB(int red, int green, int blue) {
  return static_cast<Color>(red & 0xff) | (static_cast<Color>(green & 0xff) << 8) |
         (static_cast<Color>(blue & 0xff) << 16);
}

constexpr int red_of(Color c) { return static_cast<int>(c & 0xff); }
constexpr int green_of(Color c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int blue_of(Color c) { return static_cast<int>((c >> 16) & 0xff); }

// Frames hold 0x00RRGGBB pixels, the layout every backend can upload as is.
using Pixel = std::uint32_t;

constexpr Pixel to_pixel(Color c) {
  return (static_cast<Pixel>(red_of(c)) << 16) | (static_cast<Pixel>(green_of(c)) << 8) |
         static_cast<Pixel>(blue_of(c));
}

constexpr Color from_pixel(Pixel p) {
  return RGB(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
             static_cast<int>(p & 0xff));
}

}  // namespace runtime
