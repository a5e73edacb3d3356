// The one line a program prints when memory runs out, and the last resort for a std::bad_alloc
// that nothing catches (a library's constant made before main, a thread's own work): that line
// and status 1 instead of "terminate called" and an abort.
#pragma once

#include <string_view>

namespace app {

// Writes "NAME: out of memory" (with the screen and its frame size when both sides are known)
// as one line on stderr. Allocates nothing: when it is needed there may be nothing left.
void report_out_of_memory(std::string_view name, int width = 0, int height = 0) noexcept;

// The name the last resort prints from now on; `name` must live as long as the process (the
// programs' own is a constant). Before it is set, the executable's own name is used.
void set_out_of_memory_name(std::string_view name) noexcept;

}  // namespace app
