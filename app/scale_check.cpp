// Scale check: window size in device pixels against the display's native mode.
#include "app/scale_check.h"

namespace app {

using namespace runtime;

std::optional<std::string> scale_warning(const Platform& platform) {
  const DisplayMode native = platform.native_mode();
  if (native.width <= 0 || native.height <= 0) return std::nullopt;
  if (platform.width() == native.width && platform.height() == native.height) return std::nullopt;
  return "the window is " + std::to_string(platform.width()) + "x" +
         std::to_string(platform.height()) + " pixels but the display's native mode is " +
         std::to_string(native.width) + "x" + std::to_string(native.height) +
         ": pixels are scaled, not one to one";
}

}  // namespace app
