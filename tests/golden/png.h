// Reading and writing small RGB PNG images of frames, for the golden-image tests.
#pragma once

#include <optional>
#include <string>

#include "runtime/frame.h"

namespace golden {

// False, with a message on stderr, when the file cannot be written.
bool write_png(const std::string& path, const runtime::Frame& image);
// Nothing when the file is missing or not a readable PNG.
std::optional<runtime::Frame> read_png(const std::string& path);

}  // namespace golden
