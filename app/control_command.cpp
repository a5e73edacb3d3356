// Parsing of control lines: the checks every line passes first (length, UTF-8, control bytes),
// then the command word and its arguments.
#include "app/control_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/cli.h"

namespace app {
namespace {

// Turns raw input bytes into commands in two stages. LineSplitter gathers bytes across feed calls
// in pending_ and overflow_ and puts out a Line at each LF; finish must follow the last feed, or
// an unended line stays behind. Each Line goes to the second parse_control_line, which refuses one
// marked too long and passes the rest to the first. That one checks length and text before it
// looks for a command word, and gives every refusal as a BadLine value.
constexpr std::string_view kBlank = " ";

std::string hex_byte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", c);
  return text;
}

// The reason a line is not clean text, or "": every byte UTF-8 (shortest forms, no surrogates,
// nothing past U+10FFFF) and no control character (C0, DEL, C1).
std::string text_problem(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  while (p < end) {
    const unsigned char c = *p;
    // Zero-based offset of the character's first byte; the messages add 1, so the first byte of a
    // line is byte 1.
    const std::size_t at =
        static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(line.data()));
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        return "control byte " + hex_byte(c) + " at byte " + std::to_string(at + 1);
      }
      ++p;
      continue;
    }
    int length = 0;
    unsigned long code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07u;
    }
    // The length test comes first: without it a line cut off inside a character would have the
    // loop read past its end.
    bool whole = length > 0 && end - p >= length;
    for (int i = 1; whole && i < length; ++i) {
      whole = (p[i] & 0xc0) == 0x80;
      // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) | 0x29
      // = 0xE9.
      code = (code << 6) | (p[i] & 0x3fu);
    }
    // The smallest code that needs this many bytes. E0 80 80 decodes to 0, below 0x800, so it is
    // refused as an overlong form.
    const unsigned long least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (!whole || code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return "not UTF-8 at byte " + std::to_string(at + 1);
    }
    // ASCII was dealt with above, so a code this low is 0x80 to 0x9f. C2 85 gives 0x85, and
    // dropping the "0x" from hex_byte's text leaves U+0085.
    if (code <= 0x9f)
      return "control character U+00" + hex_byte(static_cast<unsigned char>(code)).substr(2) +
             " at byte " + std::to_string(at + 1);
    p += length;
  }
  return "";
}

// The four-iterator std::equal also compares lengths, so a prefix such as "key" does not match
// "keys". The casts matter because std::tolower is undefined for a negative char.
bool same_word(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Returns a view into the caller's bytes, valid only as long as they are. Text of blanks alone
// gives an empty view.
std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace

ControlCommand parse_control_line(std::string_view line) {
  if (line.size() > kMaxControlLine) {
    return BadLine{"line too long (more than " + std::to_string(kMaxControlLine) + " bytes)"};
  }
  // Runs before the line is split, so a word quoted in a later reason holds no control bytes or
  // broken UTF-8.
  if (std::string problem = text_problem(line); !problem.empty()) return BadLine{problem};
  const std::string_view text = trim(line);
  if (text.empty()) return BadLine{"empty line"};
  // A lone word has no blank and find gives npos; capping it at the size makes `rest` empty, where
  // substr(npos) would throw.
  const std::size_t blank = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, blank);
  const std::string_view rest = trim(text.substr(blank));
  auto no_arguments = [&](ControlCommand command) -> ControlCommand {
    if (!rest.empty()) return BadLine{std::string(word) + " takes no arguments"};
    return command;
  };
  if (same_word(word, "keys")) {
    std::string error;
    auto steps = parse_key_steps(rest, error);
    if (!steps) return BadLine{error};
    // No arguments is not an error to parse_key_steps, which returns an empty list, so that case
    // needs its own reason.
    if (steps->empty()) return BadLine{"keys needs at least one key name or wait:MS"};
    return KeysCommand{std::move(*steps)};
  }
  if (same_word(word, "shown")) return no_arguments(ShownCommand{});
  if (same_word(word, "state")) return no_arguments(StateCommand{});
  if (same_word(word, "quit")) return no_arguments(QuitCommand{});
  if (same_word(word, "snapshot")) {
    if (rest.empty()) return BadLine{"snapshot needs a file name ending in .png"};
    const std::string path(rest);
    if (path == "-") return BadLine{"snapshot -: standard output carries the answers; name a file"};
    if (std::string problem = snapshot_name_problem(path); !problem.empty()) {
      return BadLine{problem};
    }
    return SnapshotCommand{path};
  }
  return BadLine{"unknown command \"" + std::string(word) +
                 "\" (known: keys, shown, state, snapshot, quit)"};
}

ControlCommand parse_control_line(const LineSplitter::Line& line) {
  // The splitter empties the text of such a line, so the size check in the other overload would
  // miss it and the answer would be "empty line".
  if (line.too_long) {
    return BadLine{"line too long (more than " + std::to_string(kMaxControlLine) + " bytes)"};
  }
  return parse_control_line(line.text);
}

void LineSplitter::feed(std::string_view bytes, std::vector<Line>& out) {
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    // One byte over the limit is kept, so a CR that turns out to end the line still fits.
    if (!overflow_) {
      // Cannot wrap below zero, as pending_ never holds more than kMaxControlLine + 1 bytes. With
      // 4096 held there is room for one more; with 4097, any further byte sets overflow_.
      const std::size_t room = kMaxControlLine + 1 - pending_.size();
      pending_.append(part.substr(0, room));
      if (part.size() > room) overflow_ = true;
    }
    // No LF yet: what was gathered stays in pending_ for the next feed.
    if (lf == std::string_view::npos) return;
    bytes.remove_prefix(lf + 1);
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    const bool too_long = overflow_ || pending_.size() > kMaxControlLine;
    out.push_back({too_long ? std::string() : std::move(pending_), too_long});
    // A moved-from string has an unspecified value, so it is cleared before the next line is
    // gathered.
    pending_.clear();
    overflow_ = false;
  }
}

void LineSplitter::finish(std::vector<Line>& out) {
  // Input that ended in LF leaves nothing pending; without this check it would yield an extra
  // empty line.
  if (pending_.empty() && !overflow_) return;
  feed("\n", out);
}

}  // namespace app
