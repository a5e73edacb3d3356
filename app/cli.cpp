// Command-line parsing with CLI11; every outcome comes back as Options, so the parser can be
// tested as a function and the caller decides what to print and how to exit.
#include "app/cli.h"

#include <CLI/CLI.hpp>

#include "app/png.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace app {

using namespace runtime;
namespace {

constexpr int kMaxDisplay = 1023;

// Options in --help with their argument's name only; which options go together is in the usage.
class Formatter : public CLI::Formatter {
 public:
  explicit Formatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App*, std::string) const override { return usage_ + "\n"; }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }

 private:
  std::string usage_;
};

std::string keys_footer(const ProgramInfo& info) {
  std::size_t widest = 0;
  for (const auto& [keys, action] : info.keys) widest = std::max(widest, keys.size());
  std::ostringstream out;
  out << "Keys:\n";
  for (const auto& [keys, action] : info.keys) {
    out << "  " << std::left << std::setw(static_cast<int>(widest)) << keys << "  " << action
        << '\n';
  }
  out << "\nKEY names for --keys: Up Down Left Right Esc F1..F12 0..9 A..Z Num0..Num9 Space Shift\n"
         "Ctrl Alt Enter Tab Backspace Home End PageUp PageDown Insert Delete (any case); the "
         "step\n"
         "wait:MS runs the program MS milliseconds on the snapshot's own clock.\n"
         "\nCommands of --control (one a line; every answer is one line, \"ok ...\" or \"error "
         "REASON\"):\n"
         "  keys KEY...         press the keys (names and wait:MS as for --keys); ok once handled\n"
         "  shown               ok shown=SECONDS frame=N source=display|clock once all that was\n"
         "                      drawn before it is on the display\n"
         "  state               ok {JSON}: crosshair, origin, step, colours, ramp, help, grid,\n"
         "                      centre finder, mouse follow, window size, display\n"
         "  snapshot FILE.png   write the current frame as --snapshot does\n"
         "  quit                end the program (status 0), as Esc does\n"
         "End of input closes the channel only; the program runs on until Esc or quit.\n"
         "\nExit status: 0 when the program ends (Esc, a close request, SIGINT, SIGTERM, SIGHUP) "
         "or an\n"
         "option's job is done; 1 when there is no display, the display is lost, the image or the "
         "output\n"
         "cannot be written, or memory runs out; 2 for a bad command line.";
  return out.str();
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::string format_hz(double hz) {
  if (hz <= 0) return "refresh rate unknown";
  std::ostringstream out;
  if (std::abs(hz - std::round(hz)) < 0.005) {
    out << static_cast<long>(std::lround(hz));
  } else {
    out << std::fixed << std::setprecision(2) << hz;
  }
  out << " Hz";
  return out.str();
}

std::string format_mode(const DisplayMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height);
}

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  auto escape = [&out](unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++p;
      continue;
    }
    // A whole UTF-8 sequence is kept, except the C1 controls (U+0080 to U+009F), which some
    // terminals act on; a stray or cut byte is escaped.
    const int length = c >= 0xc2 && c <= 0xdf   ? 2
                       : c >= 0xe0 && c <= 0xef ? 3
                       : c >= 0xf0 && c <= 0xf4 ? 4
                                                : 0;
    bool whole = length > 0 && end - p >= length;
    for (int i = 1; whole && i < length; ++i) whole = (p[i] & 0xc0) == 0x80;
    if (whole && !(c == 0xc2 && p[1] < 0xa0)) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      escape(c);
      ++p;
    }
  }
  return out;
}

// The --snapshot value is a file name ending in .png, or "-"; an option's name taken as the value
// (--snapshot --keys) is a mistake, never a file to create.
std::string snapshot_name_problem(const std::string& name) {
  if (name == kStandardOutput) return "";
  if (name.empty()) return "a file name is needed";
  if (name.front() == '-') {
    return name + " is an option, not a file name (write ./" + name +
           " for a file whose name starts with -)";
  }
  std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".png") return name + ": the file name must end in .png";
  return "";
}

std::string program_version() { return OSTIV_VERSION; }

std::string usage(const ProgramInfo& info) {
  return "usage: " + info.name +
         " [[--display N] [--frame-stats] [--control] | --list-displays | --snapshot FILE.png "
         "[--keys \"KEY ...\"] [--size WxH]] [--help] [--version]";
}

bool parse_size(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto whole = [](const char* first, const char* last, int& out) {
    const auto [end, ec] = std::from_chars(first, last, out);
    return first != last && ec == std::errc() && end == last && out >= 1 && out <= kMaxSide;
  };
  const char* begin = text.data();
  return whole(begin, begin + x, width) && whole(begin + x + 1, begin + text.size(), height);
}

Options parse_command_line(const ProgramInfo& info, const std::vector<std::string>& args) {
  Options o;
  CLI::App app{info.summary, info.name};
  app.set_version_flag("--version", info.name + " " + program_version());
  app.footer(keys_footer(info));
  auto formatter = std::make_shared<Formatter>(usage(info));
  formatter->column_width(26);
  app.formatter(formatter);

  CLI::Option* display = app.add_option("--display", o.display, "Run on display N (0 is the first)")
                             ->type_name("N")
                             ->option_text("N")
                             ->check(
                                 [](const std::string& text) {
                                   int n = -1;
                                   const char* end = text.data() + text.size();
                                   const auto [last, ec] = std::from_chars(text.data(), end, n);
                                   return !text.empty() && ec == std::errc() && last == end &&
                                                  n >= 0 && n <= kMaxDisplay
                                              ? std::string()
                                              : text + " is not a display index (0 to " +
                                                    std::to_string(kMaxDisplay) + ")";
                                 },
                                 "");
  CLI::Option* frame_stats = app.add_flag(
      "--frame-stats", o.frame_stats,
      "When the run ends, print a frame timing report on stderr: refresh rate and its source, "
      "frames presented, and over animation frames the frame interval min, median, p99 and max, "
      "late frames and steps never shown");
  CLI::Option* control = app.add_flag(
      "--control", o.control,
      "Also take commands on standard input, one a line, each answered with one line on "
      "standard output: keys KEY..., shown, state, snapshot FILE.png, quit");
  bool list_displays = false;
  CLI::Option* list =
      app.add_flag("--list-displays", list_displays,
                   "List the displays: index, name, native mode, refresh rate; then exit");
  std::string keys_text;
  std::string size_text;
  CLI::Option* snapshot =
      app.add_option("--snapshot", o.snapshot_path,
                     "Run without a display, press the --keys and write the last frame to FILE.png "
                     "(- for standard output)")
          ->type_name("FILE.png")
          ->option_text("FILE.png")
          ->check(snapshot_name_problem, "");
  CLI::Option* keys =
      app.add_option("--keys", keys_text, "Keys to press for --snapshot, in order, blank-separated")
          ->type_name("\"KEY ...\"")
          ->option_text("\"KEY ...\"")
          ->check(
              [](const std::string& text) {
                std::string error;
                return parse_key_steps(text, error) ? std::string() : error;
              },
              "");
  CLI::Option* size =
      app.add_option("--size", size_text, "Screen size for --snapshot (default 1024x768)")
          ->type_name("WxH")
          ->option_text("WxH")
          ->check(
              [](const std::string& text) {
                int w = 0;
                int h = 0;
                return parse_size(text, w, h)
                           ? std::string()
                           : "size " + text + " is not WxH with sides from 1 to " +
                                 std::to_string(kMaxSide);
              },
              "");
  keys->needs(snapshot);
  size->needs(snapshot);
  list->excludes(display);
  snapshot->excludes(display);
  snapshot->excludes(list);
  frame_stats->excludes(snapshot);
  frame_stats->excludes(list);
  control->excludes(snapshot);
  control->excludes(list);
  // Arguments left over are reported here, in the order they were given.
  app.allow_extras();

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    o.action = Options::Action::Help;
    o.text = app.help();
    return o;
  } catch (const CLI::CallForVersion& e) {
    o.action = Options::Action::Version;
    o.text = std::string(e.what()) + '\n';
    return o;
  } catch (const CLI::ParseError& e) {
    o.action = Options::Action::Error;
    o.text = printable(info.name + ": " + one_line(e.what())) + '\n' + usage(info) + '\n';
    return o;
  }
  if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
    std::string listed;
    for (const std::string& a : extra) listed += (listed.empty() ? "" : " ") + a;
    o.action = Options::Action::Error;
    o.text = printable(info.name + ": " +
                       (extra.size() > 1 ? "unexpected arguments: " : "unexpected argument: ") +
                       listed) +
             '\n' + usage(info) + '\n';
    return o;
  }
  o.display_given = display->count() > 0;
  if (list_displays) {
    o.action = Options::Action::ListDisplays;
  } else if (snapshot->count() > 0) {
    o.action = Options::Action::Snapshot;
    std::string error;
    o.steps = *parse_key_steps(keys_text, error);  // already checked
    if (size->count() > 0) parse_size(size_text, o.width, o.height);
  }
  return o;
}

Options parse_command_line(const ProgramInfo& info, int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(info, args);
}

std::string format_displays(const std::vector<DisplayInfo>& displays) {
  std::ostringstream out;
  for (const DisplayInfo& d : displays) {
    out << d.index << "  " << (d.name.empty() ? "(unnamed)" : d.name) << "  "
        << format_mode(d.native) << "  " << format_hz(d.desktop.refresh_hz);
    if (d.desktop.width != d.native.width || d.desktop.height != d.native.height) {
      out << "  (set to " << format_mode(d.desktop) << ")";
    }
    out << '\n';
  }
  return out.str();
}

}  // namespace app
