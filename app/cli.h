// The programs' command line: with no arguments a program simply runs; options add display
// choice, a display listing and headless snapshots.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/key_names.h"
#include "app/key_palette.h"
#include "runtime/platform/platform.h"

namespace app {

// A key or keys, and what they do, for --help.
struct KeyHelp {
  std::string_view keys;
  std::string_view what;
};

// What --help says about a program, and the keys it offers without a keyboard. Constant data, so
// a program's own can be a constant that needs no memory before main: nothing can fail before
// the program can report it.
struct ProgramInfo {
  std::string_view name;     // the executable's name, for messages
  std::string_view summary;  // one line
  std::span<const KeyHelp> keys;
  std::span<const PaletteKey> palette = {};  // every key that acts, in the order they are offered
};

// The program's version, from the build.
std::string program_version();

struct Options {
  enum class Action { Run, Help, Version, ListDisplays, Snapshot, Error };
  Action action = Action::Run;
  int display = 0;
  bool display_given = false;
  bool frame_stats = false;  // print the frame timing report when the run ends
  bool control = false;      // commands on standard input, answers on standard output
  // For Snapshot.
  std::string snapshot_path;
  std::vector<KeyStep> steps;
  int width = 1024;
  int height = 768;
  // For Help and Version the text for stdout; for Error the lines for stderr.
  std::string text;
};

inline constexpr int kUsageExit = 2;

// Parses the arguments after the program's name. Never prints and never exits.
Options parse_command_line(const ProgramInfo& info, const std::vector<std::string>& args);
Options parse_command_line(const ProgramInfo& info, int argc, const char* const* argv);

// A "WxH" size with both sides from 1 to kMaxSide; false when malformed or out of range.
inline constexpr int kMaxSide = 16384;
bool parse_size(const std::string& text, int& width, int& height);

// Why a snapshot's file name is refused ("" when it is taken): it must end in .png, or be "-".
std::string snapshot_name_problem(const std::string& name);

}  // namespace app
