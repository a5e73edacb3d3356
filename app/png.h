// Frames as PNG files (8-bit RGB), for snapshots and the tools and tests that keep images.
#pragma once

#include <string>

#include "base/frame.h"

namespace app {

// "-" as a path: standard output.
inline const std::string kStandardOutput = "-";

// Writes the frame to `path` (or standard output) through a temporary file renamed over it; on
// failure leaves whatever was at `path`, puts the reason in `error` and returns false.
bool write_png(const runtime::Frame& frame, const std::string& path, std::string& error);

}  // namespace app
