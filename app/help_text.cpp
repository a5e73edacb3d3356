// The --help and --version texts: the whole --help from the options CLI11 knows, laid out by
// wrapping at blanks to 80 columns.
#include "app/help_text.h"

#include <CLI/CLI.hpp>

#include <sstream>

#include "app/cli.h"

namespace app {

namespace {

// The whole --help text, from the options CLI11 knows: a GNU-style usage, the options and the
// keys in two columns, then the notes, all at most 80 columns wide.
class Formatter : public CLI::Formatter {
 public:
  explicit Formatter(const ProgramInfo& info) : info_(info) {}
  // The name and the mode CLI11 passes are ignored: the text is the same in each mode, and the
  // program's name comes from info_. Blocks are joined by hand, so each newline here depends on
  // whether the piece before it already ends in one.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::vector<std::pair<std::string, std::string>> options;
    for (const CLI::Option* opt : app->get_options()) {
      std::string names;
      // Each short name leaves ", " behind it for the long name that follows, so "-h" and "--help"
      // become "-h, --help".
      for (const std::string& s : opt->get_snames()) names += "-" + s + ", ";
      if (names.empty()) names = "    ";  // long options line up after "-h, "
      for (const std::string& l : opt->get_lnames()) names += "--" + l;
      if (!opt->get_option_text().empty()) names += " " + opt->get_option_text();
      options.emplace_back(names, opt->get_description());
    }
    // usage and wrap return no final newline, while two_columns ends each row with one, so a
    // single "\n" before "Keys:" already gives a blank line. With an indent of 2, option names of
    // up to 20 characters share a line with their text at column 24, and key names of up to 15 at
    // column 19.
    std::string out = usage(info_) + "\n" + wrap(app->get_description(), kHelpColumns, 0, 0) +
                      "\n\nOptions:\n" + two_columns(options, 2, 24) + "\nKeys:\n" +
                      two_columns(keys(), 2, 19) + '\n';
    for (const std::string_view note : kNotes)
      out += wrap(std::string(note), kHelpColumns, 0, 0) + "\n\n";
    return out + contact_lines(info_);
  }

 private:
  std::vector<std::pair<std::string, std::string>> keys() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const KeyHelp& k : info_.keys) rows.emplace_back(k.keys, k.what);
    return rows;
  }
  // Adjacent literals join into one note and only a comma ends it. A piece that continues needs
  // its blank at the end, or two words run together.
  static constexpr std::string_view kNotes[] = {
      "KEY names for --keys: Up Down Left Right Esc F1..F12 0..9 A..Z Num0..Num9 Space Shift "
      "Ctrl Alt Enter Tab Backspace Home End PageUp PageDown Insert Delete (any case). The step "
      "wait:MS lets the program run MS milliseconds on the snapshot's own clock: the image is "
      "what the screen shows MS milliseconds after the key before it.",
      "--help and --version print their text on standard output and exit; when both are given, "
      "the first one wins.",
      "Commands of --control, one per line, each answered with one line that starts with ok or "
      "error: keys KEY... (names and wait:MS as for --keys, the pauses in real time; ok once "
      "handled), shown (ok shown=SECONDS frame=N source=presentation|display|clock once all drawn "
      "before it is on the display), state (ok and one JSON object: crosshair, origin, step, "
      "colours, "
      "ramp, help, grid, centre finder, mouse follow, window size, display, what the display "
      "shows), snapshot FILE.png (the current frame, written as --snapshot writes; the answer "
      "says where it is not the screen) and quit (status 0, as Esc). The end "
      "of input closes the channel only.",
      "Exit status: 0 when the program ends (Esc, a close request, SIGINT, SIGTERM, SIGHUP) or "
      "an option's job is done; 1 when there is no display, the display is lost, the image or "
      "the output cannot be written, or memory runs out; 2 for a bad command line. SIGINT, "
      "SIGTERM or SIGHUP end a --snapshot by that signal (130, 143, 129 in a shell) until its "
      "file is in place, and change nothing once it is.",
  };
  // A reference, not a copy: it is read when make_help runs, so the ProgramInfo given to
  // help_formatter must outlive the formatter.
  const ProgramInfo& info_;
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> help_formatter(const ProgramInfo& info) {
  return std::make_shared<Formatter>(info);
}

// "Usage: " and "  or:  " are both 7 columns wide, which lines the names up. The lines are broken
// by hand; the longest takes 59 columns besides the name, so a name of up to 21 fits in 80.
std::string usage(const ProgramInfo& info) {
  const std::string n(info.name);
  return "Usage: " + n + " [--display N] [--frame-stats] [--control]\n  or:  " + n +
         " --list-displays\n  or:  " + n +
         " --snapshot FILE.png [--keys \"KEY ...\"] [--size WxH]\n  or:  " + n +
         " --help | --version";
}

// No final newline: the caller adds it.
std::string try_help(const ProgramInfo& info) {
  return "Try '" + std::string(info.name) + " --help' for more information.";
}

std::string wrap(const std::string& text, std::size_t width, std::size_t first_column,
                 std::size_t indent) {
  // Reading with >> drops every run of whitespace, newlines included, so paragraphs must be
  // wrapped one at a time; empty text gives an empty result.
  std::istringstream words(text);
  std::string out;
  std::size_t column = first_column;
  bool line_empty = true;
  for (std::string word; words >> word;) {
    // Columns, not bytes: a UTF-8 continuation byte takes no column of its own.
    std::size_t length = 0;
    // For example, "é" is the bytes C3 A9: C3 counts, A9 masks to 80 and does not, so the length
    // is 1.
    for (const char c : word) length += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    // The 1 is the joining blank. At width 80 and column 70, a word of 9 ends exactly at 80 and
    // stays, one of 10 moves down. The first word on a line is never moved, which keeps an
    // overlong word from leaving a blank line above it.
    if (!line_empty && column + 1 + length > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      // The line holds its indent but counts as empty, so the next word follows without a joining
      // blank.
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += length;
    line_empty = false;
  }
  return out;
}

std::string two_columns(const std::vector<std::pair<std::string, std::string>>& rows,
                        std::size_t left_indent, std::size_t column) {
  std::string out;
  for (const auto& [left, text] : rows) {
    std::string line = std::string(left_indent, ' ') + left;
    // The 2 keeps at least two blanks between the columns: for column 24, a left part of 22 with
    // its indent still shares the line, one of 23 stands alone.
    if (line.size() + 2 > column) {
      out += line + '\n';
      line = std::string(column, ' ');
    } else {
      line.resize(column, ' ');
    }
    // Either branch leaves exactly `column` characters in the line, so the text starts there and
    // its later lines are indented to match; column 24 leaves 56 for text.
    out += line + wrap(text, kHelpColumns, column, column) + '\n';
  }
  return out;
}

// The OSTIV_ macros must be string literals, since they are joined to their neighbours at compile
// time. The text ends in a newline, so make_help can close with it.
std::string contact_lines(const ProgramInfo& info) {
  return "Report bugs to: " OSTIV_BUG_ADDRESS "\n" + std::string(info.name) +
         " home page: <" OSTIV_HOMEPAGE ">\n";
}

std::string version_text(const ProgramInfo& info) {
  return std::string(info.name) + " " + program_version() +
         "\n"
         "Copyright (C) " OSTIV_COPYRIGHT
         "\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace app
