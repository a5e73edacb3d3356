// Where a program's messages reach its user: the console it was started from, a redirection, or
// (a windowed Windows program started from the desktop) the debugger's output and a message box.
#pragma once

#include <functional>
#include <string>

namespace runtime {

// Called first, before anything is printed or opened: gives stdout and stderr the console the
// program was started from where the system does not (a windowed Windows program); on POSIX
// systems opens a standard stream the caller closed on /dev/null, so that no descriptor opened
// later (a display connection) becomes one.
void connect_console();
// `warn` itself where standard error reaches the user, else a sink that does.
std::function<void(const std::string&)> reachable_warnings(
    std::function<void(const std::string&)> warn, const std::string& program);
// Shows an error that ends the start where standard error would show nothing; the caller prints
// it to standard error as well.
void show_start_error(const std::string& text);
// The executable's name without its folder and extension, for messages.
std::string executable_name();

}  // namespace runtime
