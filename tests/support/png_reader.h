// PNG files read through libpng, a decoder independent of the programs' own PNG code, so tests
// check what the programs write with a reader that shares nothing with the writer.
#pragma once

#include <optional>
#include <string>

#include "base/frame.h"

namespace testing_support {

// The image as an 8-bit RGB frame; nothing, with libpng's reason in `error`, when the file is
// missing or not a readable PNG.
std::optional<runtime::Frame> read_png(const std::string& path, std::string& error);

}  // namespace testing_support
