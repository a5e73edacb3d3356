// What an end-to-end test needs from its surroundings: the programs under test as CMake built
// them, a folder for its output, and the X tools.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace e2e {

// Path of a built program ("ostiv23", "ostiv"); throws std::runtime_error if this build has none.
std::string program_path(const std::string& name);
bool program_built(const std::string& name);

// What a program of this build needs to run as another user from a clone in a private folder
// (under /root, or 0700): the program copied into `folder`, which that user can read, and
// LSAN_OPTIONS naming a copy there of the sanitizer build's suppression file ("" without them).
std::string copy_program_for_other_user(const std::filesystem::path& program,
                                        const std::filesystem::path& folder);
std::string sanitizer_options_for_other_user(const std::filesystem::path& folder);

// <build>/tests/e2e/output/<Suite>.<Test>/, created on first use (or $OSTIV_E2E_OUTPUT/...).
std::filesystem::path output_dir();

// A command a test runs, and the Debian package that installs it.
struct Tool {
  const char* command;
  const char* package;
};
inline constexpr Tool kXvfb{"Xvfb", "xvfb"};
inline constexpr Tool kXdotool{"xdotool", "xdotool"};

// Empty when every tool is on PATH, else what is missing and what installs it, for a skip or
// failure message: "Xvfb (Debian package xvfb) is missing; install it with bash scripts/setup.sh
// --test".
std::string missing_tools(std::initializer_list<Tool> tools = {kXvfb, kXdotool});

// True when the CI variable says so: then a missing tool fails a test instead of skipping it.
bool in_ci();

}  // namespace e2e
