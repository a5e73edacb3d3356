// Messages on POSIX systems: the terminal's streams are the program's own.
#include <errno.h>

#include "runtime/system/console.h"

namespace runtime {

void connect_console() {}

std::function<void(const std::string&)> reachable_warnings(
    std::function<void(const std::string&)> warn, const std::string&) {
  return warn;
}

void show_start_error(const std::string&) {}

std::string executable_name() { return program_invocation_short_name; }

}  // namespace runtime
