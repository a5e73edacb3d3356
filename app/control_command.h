// The control channel's commands: one line of standard input parsed into one command, or the
// plain reason it is refused. A pure function, so every byte sequence can be fuzzed against it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/key_names.h"

namespace app {

// The longest line taken, its line end not counted; a longer one is refused whole.
inline constexpr std::size_t kMaxControlLine = 4096;

struct KeysCommand {
  std::vector<KeyStep> steps;
  friend bool operator==(const KeysCommand&, const KeysCommand&) = default;
};
struct ShownCommand {
  friend bool operator==(const ShownCommand&, const ShownCommand&) = default;
};
struct StateCommand {
  friend bool operator==(const StateCommand&, const StateCommand&) = default;
};
struct SnapshotCommand {
  std::string path;
  friend bool operator==(const SnapshotCommand&, const SnapshotCommand&) = default;
};
struct QuitCommand {
  friend bool operator==(const QuitCommand&, const QuitCommand&) = default;
};
// A line that is not a command: `reason` is one plain line for the "error" answer.
struct BadLine {
  std::string reason;
  friend bool operator==(const BadLine&, const BadLine&) = default;
};

using ControlCommand =
    std::variant<KeysCommand, ShownCommand, StateCommand, SnapshotCommand, QuitCommand, BadLine>;

// One line without its line end (a CR before it is the caller's to drop). Command names are
// taken in any case, as key names are; words are separated by blanks.
ControlCommand parse_control_line(std::string_view line);

// Cuts a byte stream into lines: LF ends a line, a CR just before it is dropped, and a line
// longer than kMaxControlLine is kept as its first bytes with `too_long` set, the rest of it
// skipped up to its LF.
class LineSplitter {
 public:
  struct Line {
    std::string text;
    bool too_long = false;
  };
  // Appends the complete lines in `bytes` to `out`.
  void feed(std::string_view bytes, std::vector<Line>& out);
  // At the end of input: a last line without LF, if any.
  void finish(std::vector<Line>& out);

 private:
  std::string pending_;
  bool overflow_ = false;
};

// The command for a line as the splitter gave it: a line too long is refused without parsing.
ControlCommand parse_control_line(const LineSplitter::Line& line);

}  // namespace app
