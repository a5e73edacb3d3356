// Frames as PNG files (8-bit RGB), for snapshots and the tools and tests that keep images.
#pragma once

#include <string>

#include "runtime/frame.h"

namespace runtime {

// Writes the frame; on failure leaves no file at `path`, puts the reason in `error` and returns
// false.
bool write_png(const Frame& frame, const std::string& path, std::string& error);

}  // namespace runtime
