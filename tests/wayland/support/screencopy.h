// Reads an output of a wlroots compositor back exactly as it shows it, device pixel for device
// pixel, through wlr-screencopy. grim resamples an output whose logical size is not whole (it
// maps the output's pixels onto its rounded logical size times the scale), so the test reads
// such outputs itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/frame.h"

namespace wayland_e2e {

// Output `index` (in the order the compositor announces them) of the compositor at `socket`;
// nothing, with the reason in `error`, when it cannot be read.
std::optional<runtime::Frame> capture_output(const std::filesystem::path& socket, int index,
                                             std::string& error);

}  // namespace wayland_e2e
