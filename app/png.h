// Frames to and from PNG files (8-bit RGB), for snapshots and the tools and tests that check
// them.
#pragma once

#include <optional>
#include <string>

#include "runtime/frame.h"

namespace runtime {

// "-" as a path: standard output.
inline const std::string kStandardOutput = "-";

// Writes the frame to `path` (or standard output) through a temporary file renamed over it; on
// failure leaves whatever was at `path`, puts the reason in `error` and returns false.
bool write_png(const Frame& frame, const std::string& path, std::string& error);

// Reads an image as a frame; none, with the reason in `error`, when it cannot.
std::optional<Frame> read_png(const std::string& path, std::string& error);

}  // namespace runtime
