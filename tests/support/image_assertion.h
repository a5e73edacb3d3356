// The one image assertion of every test that compares a screen with what it should show: the
// golden images, the X11, Wayland and Wine tests and the bare-console test machine. On a mismatch
// it says how the images differ and keeps both and their difference for a look.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/frame.h"

namespace testing_support {

// Whether `actual` is `expected` pixel for pixel. When not, the message is describe()'s (both
// sizes, or how many pixels differ and the first with both colours) and names the folder where
// <name>-actual.png, <name>-expected.png and <name>-difference.png (difference_image()) were
// saved. When they are the same, the images an earlier failure left under `name` are removed.
testing::AssertionResult same_image(const runtime::Frame& actual, const runtime::Frame& expected,
                                    const std::filesystem::path& folder, const std::string& name);

// Writes `frame` as an 8-bit RGB PNG through libpng (not the programs' own writer, so a fault
// there cannot spoil what a failing test keeps); false, with libpng's reason in `error`, when it
// cannot.
bool write_png(const runtime::Frame& frame, const std::filesystem::path& path, std::string& error);

}  // namespace testing_support
