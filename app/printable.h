// Terminal-safe printing: what a user typed, echoed in a message, never acts on the terminal.
#pragma once

#include <string>

namespace app {

// `text` with control characters, C1 controls and bytes that are not UTF-8 written as \xNN, so
// that what a user typed can be echoed to a terminal without acting on it.
std::string printable(const std::string& text);

}  // namespace app
