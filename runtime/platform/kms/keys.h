// Keys from a console's terminal, for a program without a keyboard device of its own; the
// keyboard devices' keys go through the xkbcommon rules of runtime/platform/xkb/.
#pragma once

#include <deque>
#include <string_view>

#include "runtime/platform/platform.h"

namespace runtime::kms {

// What a console's terminal sends for keys, as key presses: Esc alone, the arrows' escape
// sequences, letters (Shift for capitals), digits, Space and Enter; anything else is skipped.
// For a program that has no keyboard device of its own to read.
void terminal_keys(std::string_view bytes, std::deque<Event>& out);

}  // namespace runtime::kms
