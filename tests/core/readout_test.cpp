// Readout texts.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/readout.h"

namespace {

// Compares the text made from numbers with literal strings and, for the three-digit form, with
// snprintf over the whole signed 16-bit range. Coordinate text is tried with the default
// separator, then with a given one, and last as part of a labelled readout, where the origin is
// subtracted before formatting. The tests share no state and can run in any order.
TEST(Readout, ThreeDigitForm) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "000"}, {7, "007"}, {42, "042"}, {128, "128"}, {255, "255"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(core::three_digit(static_cast<std::int16_t>(value)), text);
  }
  // Every other 16-bit value as the C library's "%03d" prints it: the sign before the zeros,
  // no padding past three characters.
  for (int value = -32768; value <= 32767; ++value) {
    // The longest text is "-32768", six characters and the terminator, so nothing is cut.
    char want[8];
    std::snprintf(want, sizeof want, "%03d", value);
    // The counter is an int so that it can pass 32767 and end the loop. ASSERT stops at the first
    // wrong value instead of reporting thousands.
    ASSERT_EQ(core::three_digit(static_cast<std::int16_t>(value)), want) << value;
  }
}

TEST(Readout, CoordinateTextIsShortestAtSevenSignificantDigits) {
  // 9999999 has seven digits and stays plain, while 1e7 needs eight and takes an exponent.
  // Rounding shows in 1234.5678, which becomes 1234.568. Negative zero loses its sign.
  const std::vector<std::pair<float, std::string>> cases = {{0.0f, "0"},
                                                            {-0.0f, "0"},
                                                            {412.0f, "412"},
                                                            {-3.0f, "-3"},
                                                            {10.5f, "10.5"},
                                                            {-2.25f, "-2.25"},
                                                            {0.1f, "0.1"},
                                                            {1234567.0f, "1234567"},
                                                            {9999999.0f, "9999999"},
                                                            {1.5e-5f, "1.5E-05"},
                                                            {1e7f, "1E+07"},
                                                            {-123456789.0f, "-1.234568E+08"},
                                                            {1234.5678f, "1234.568"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(core::coordinate_text(value), text) << value;
  }
}

TEST(Readout, FractionsTakeTheGivenDecimalSeparator) {
  const std::vector<std::pair<float, std::string>> cases = {
      {10.5f, "10,5"}, {-2.25f, "-2,25"},   {412.0f, "412"}, {-123456789.0f, "-1,234568E+08"},
      {1e7f, "1E+07"}, {1.5e-5f, "1,5E-05"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(core::coordinate_text(value, ","), text) << value;
  }
  // This separator is more than one byte in UTF-8, so it has to be inserted as a string, not as a
  // single char.
  EXPECT_EQ(core::coordinate_text(0.25f, "\u066B"), "0\u066B25");  // Arabic decimal separator
  // 150.5 - 200 is -49.5, and the comma then replaces the point.
  EXPECT_EQ(core::axis_readout("Y", 150.5f, 200, ","), "Y:-49,5");
}

TEST(Readout, AxisReadoutSubtractsTheOriginInSinglePrecision) {
  EXPECT_EQ(core::axis_readout("X", 0.0f, 0, "."), "X:0");
  EXPECT_EQ(core::axis_readout("X", -3.0f, 0, "."), "X:-3");
  EXPECT_EQ(core::axis_readout("Y", 150.0f, 200, "."), "Y:-50");
  EXPECT_EQ(core::axis_readout("X", 10.5f, 10, "."), "X:0.5");
  // Far beyond any 16-bit origin: still exact.
  EXPECT_EQ(core::axis_readout("X", 40000.0f, 40000, "."), "X:0");
}

}  // namespace
