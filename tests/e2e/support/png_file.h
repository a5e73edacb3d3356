// Writes a frame as a PNG file, so a failed screen probe can be looked at.
#pragma once

#include <filesystem>

#include "runtime/frame.h"

namespace e2e {

// Returns false if the file cannot be written.
bool write_png(const runtime::Frame& frame, const std::filesystem::path& path);

}  // namespace e2e
