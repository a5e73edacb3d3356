// Layout of the --help and --version texts: wrapping at blanks to 80 columns.
#include "app/help_text.h"

#include <sstream>

#include "app/cli.h"

namespace app {

std::string wrap(const std::string& text, std::size_t width, std::size_t first_column,
                 std::size_t indent) {
  std::istringstream words(text);
  std::string out;
  std::size_t column = first_column;
  bool line_empty = true;
  for (std::string word; words >> word;) {
    // Columns, not bytes: a UTF-8 continuation byte takes no column of its own.
    std::size_t length = 0;
    for (const char c : word) length += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    if (!line_empty && column + 1 + length > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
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
    if (line.size() + 2 > column) {
      out += line + '\n';
      line = std::string(column, ' ');
    } else {
      line.resize(column, ' ');
    }
    out += line + wrap(text, kHelpColumns, column, column) + '\n';
  }
  return out;
}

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
