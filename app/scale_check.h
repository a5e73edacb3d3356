// The check that every frame pixel lands on one device pixel of the display, over all of it: at
// start and after every change, one line when it does not, naming what is needed and what the
// window got.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace app {

// Where the window's pixels land: the backend's own account where it has one (a compositor's
// scale and logical size), else the window's size against the display's native mode.
runtime::Shown shown_on_display(const runtime::Platform& platform);
// True when every window pixel lands on one device pixel and they cover the whole display.
bool one_to_one(const runtime::Shown& shown);
// The warning for what is shown: the sizes, and which columns and rows are left uncovered or
// fall off the display, or that the pixels are scaled; none when it is one to one or the
// platform cannot tell.
std::optional<std::string> scale_warning(const runtime::Shown& shown);
std::optional<std::string> scale_warning(const runtime::Platform& platform);

// Tells each new state once: the lines to print now, after the start or a change.
class ScaleCheck {
 public:
  std::vector<std::string> check(const runtime::Platform& platform);
  std::vector<std::string> check(const runtime::Shown& shown);

 private:
  std::string told_;
  std::string told_also_;
};

}  // namespace app
