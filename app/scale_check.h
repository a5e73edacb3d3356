// The start-up check that every frame pixel lands on one device pixel of the display.
#pragma once

#include <optional>
#include <string>

#include "runtime/platform/platform.h"

namespace app {

// A warning naming both sizes when the window's pixels do not cover the display's native mode
// one to one (a scaled desktop, or the display set to a mode below its native one); none when
// they do or the platform cannot tell.
std::optional<std::string> scale_warning(const runtime::Platform& platform);

}  // namespace app
