// The texts --help and --version print, laid out as GNU tools lay theirs out: at most 80
// columns, options and keys in two columns with their descriptions wrapped under themselves.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class FormatterBase;
}

namespace app {

struct ProgramInfo;

// What CLI11 asks for the whole --help text: a GNU-style usage, the options and the keys in two
// columns, then the notes.
std::shared_ptr<CLI::FormatterBase> help_formatter(const ProgramInfo& info);

// The usage lines, one per way of calling the program, as --help opens with them.
std::string usage(const ProgramInfo& info);
// The line after an error: "Try 'NAME --help' for more information."
std::string try_help(const ProgramInfo& info);

inline constexpr std::size_t kHelpColumns = 80;

// `text` broken at blanks into lines of at most `width` columns (a word longer than that stays
// whole on its own line); every line after the first starts with `indent` blanks, and the first
// is taken to start at column `first_column`.
std::string wrap(const std::string& text, std::size_t width, std::size_t first_column,
                 std::size_t indent);

// Two columns: each left entry at `left_indent`, its text from `column` on, wrapped below itself;
// a left entry too wide for the column puts its text on the next line.
std::string two_columns(const std::vector<std::pair<std::string, std::string>>& rows,
                        std::size_t left_indent, std::size_t column);

// The lines that say where to report bugs and where the home page is.
std::string contact_lines(const ProgramInfo& info);

// What --version prints: name and version, copyright, licence and warranty lines.
std::string version_text(const ProgramInfo& info);

}  // namespace app
