// The grid's own 3 x 5 digit font. A glyph writes 13 pixels in a fixed order, ink or paper; the
// middles of rows 1 and 3 are never written.
#pragma once

#include <array>
#include <cstdint>

namespace full::digit_font {

struct Place {
  int c;  // column 0 … 2, left to right
  int r;  // row 0 … 4, top to bottom
};

inline constexpr std::array<Place, 13> kOrder = {{{0, 0},
                                                  {1, 0},
                                                  {2, 0},
                                                  {0, 1},
                                                  {2, 1},
                                                  {0, 2},
                                                  {1, 2},
                                                  {2, 2},
                                                  {0, 3},
                                                  {2, 3},
                                                  {0, 4},
                                                  {1, 4},
                                                  {2, 4}}};

// Ink bits in writing order, the first pixel in bit 12; rows grouped 3, 2, 3, 2, 3.
inline constexpr std::array<std::uint16_t, 10> kInk = {
    0b111'11'101'11'111,  // 0
    0b001'01'001'01'001,  // 1
    0b111'01'111'10'111,  // 2
    0b111'01'111'01'111,  // 3
    0b101'11'111'01'001,  // 4
    0b111'10'111'01'111,  // 5
    0b111'10'111'11'111,  // 6
    0b111'11'001'01'001,  // 7
    0b111'11'111'11'111,  // 8
    0b111'11'111'01'111,  // 9
};

constexpr bool ink(int digit, int k) { return ((kInk[digit] >> (12 - k)) & 1u) != 0; }

}  // namespace full::digit_font
