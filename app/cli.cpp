// Command-line parsing with CLI11; every outcome comes back as Options, so the parser can be
// tested as a function and the caller decides what to print and how to exit. The help text is
// help_text.cpp's, the escaping of what is echoed printable.cpp's.
#include "app/cli.h"

#include <CLI/CLI.hpp>

#include "app/help_text.h"
#include "app/png.h"
#include "app/printable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace app {

namespace {

// Largest index --display accepts; the check and its error text both read it, so they agree.
constexpr int kMaxDisplay = 1023;

// Of --help (-h), --version and an unknown option, the one given first, as GNU tools do: help
// or version, or Error with the unknown option in `unknown`; Run when there is none. The value of
// an option that takes one is skipped, and nothing after "--" is an option.
Options::Action first_of_help_and_version(const CLI::App& app, const std::vector<std::string>& args,
                                          std::string& unknown) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") return Options::Action::Help;
    if (a == "--version") return Options::Action::Version;
    if (a == "--display" || a == "--snapshot" || a == "--keys" || a == "--size") {
      ++i;
      continue;
    }
    if (a.size() > 1 && a.front() == '-' &&
        app.get_option_no_throw(a.substr(0, a.find('='))) == nullptr) {
      unknown = a;
      return Options::Action::Error;
    }
  }
  return Options::Action::Run;
}

// CLI11's wording of a parse error, in the plain words of GNU tools' messages.
std::string error_message(const CLI::ParseError& e) {
  // CLI11 gives the option names only inside its message, so the branches below cut them out of
  // the text. They depend on its exact wording; where a pattern is not found, most fall through to
  // the unchanged message at the end.
  const std::string what = e.what();
  const std::size_t colon = what.find(": ");
  const std::string option = colon == std::string::npos ? "" : what.substr(0, colon);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && !option.empty()) {
    if (what.find(" missing") != std::string::npos) {
      // "--display: 1 required N missing"
      const std::size_t required = what.find(" required ");
      // 10 is the length of " required ". In "--display: 1 required N missing" what stays between
      // that and " missing" is N, the option's type_name, giving "option '--display' requires an
      // argument (N)".
      const std::string value = what.substr(
          required + 10, what.size() - (required + 10) - std::string(" missing").size());
      return "option '" + option + "' requires an argument (" + value + ")";
    }
    return "option '" + option + "' may be given only once";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    // "Could not convert: --version = x": a flag given a value.
    const std::size_t equals = what.find(" = ");
    if (colon != std::string::npos && equals != std::string::npos) {
      // Here the text before the colon is "Could not convert", so the option's name is taken from
      // after it: colon at 17 and equals at 28 give 9 characters from 19, "--version".
      return "option '" + what.substr(colon + 2, equals - colon - 2) + "' takes no argument";
    }
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
    // "--display excludes --list-displays"
    const std::size_t at = what.find(" excludes ");
    if (at != std::string::npos) {
      return what.substr(0, at) + " and " + what.substr(at + 10) + " cannot be used together";
    }
  }
  if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
    const std::size_t at = what.find(" requires ");
    if (at != std::string::npos) {
      // "--keys requires --snapshot" becomes "--keys is only for --snapshot"; " requires ", like "
      // excludes " above, is 10 characters long.
      return what.substr(0, at) + " is only for " + what.substr(at + 10);
    }
  }
  // Failures of the check functions end here too, so the texts those return are what the user
  // reads.
  return what;
}

// Has to run before printable(), which would turn a line feed into a visible \x0a instead of a
// blank.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

// The --snapshot value is a file name ending in .png, or "-"; an option's name taken as the value
// (--snapshot --keys) is a mistake, never a file to create.
std::string snapshot_name_problem(const std::string& name) {
  // Tested before the leading dash below, which would otherwise refuse "-" as an option. The empty
  // result means accepted, the convention of CLI11 checks, so this function is passed to check()
  // as it is.
  if (name == kStandardOutput) return "";
  if (name.empty()) return "a file name is needed";
  if (name.front() == '-') {
    return name + " is an option, not a file name (write ./" + name +
           " for a file whose name starts with -)";
  }
  std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  // Only this copy of the last four characters is lowered, so shot.PNG is accepted and keeps its
  // spelling. The unsigned char parameter matters: tolower is undefined for negative values other
  // than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".png") return name + ": the file name must end in .png";
  return "";
}

std::string program_version() { return OSTIV_VERSION; }

bool parse_size(const std::string& text, int& width, int& height) {
  // The first x splits the text. A second one stays in the height part and fails there, so
  // 10x20x30 is refused.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // The whole part must be digits in range: from_chars takes no blanks or plus sign, end == last
  // refuses trailing characters, ec catches overflow, and a negative number fails out >= 1.
  auto whole = [](const char* first, const char* last, int& out) {
    const auto [end, ec] = std::from_chars(first, last, out);
    return first != last && ec == std::errc() && end == last && out >= 1 && out <= kMaxSide;
  };
  const char* begin = text.data();
  // The outputs are written before the range test, so they may have changed even when the result
  // is false: 20000x10 leaves 20000 in width and does not touch height.
  return whole(begin, begin + x, width) && whole(begin + x + 1, begin + text.size(), height);
}

Options parse_command_line(const ProgramInfo& info, const std::vector<std::string>& args) {
  Options o;
  CLI::App app{std::string(info.summary), std::string(info.name)};
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", version_text(info),
                       "Print the version, copyright and licence, and exit");
  app.formatter(help_formatter(info));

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
      "Also take commands on standard input, one per line, each answered with one line on "
      "standard output (below)");
  bool list_displays = false;
  CLI::Option* list = app.add_flag("--list-displays", list_displays,
                                   "List the displays: index, name, mode in device pixels, refresh "
                                   "rate, scale, the native mode where it differs and the logical "
                                   "size where it is truncated; then exit");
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
  } catch (const CLI::CallForVersion&) {
    o.action = Options::Action::Version;
  } catch (const CLI::ParseError& e) {
    o.action = Options::Action::Error;
    o.text = printable(std::string(info.name) + ": " + one_line(error_message(e))) + '\n' +
             try_help(info) + '\n';
    return o;
  }
  if (o.action == Options::Action::Help || o.action == Options::Action::Version) {
    // CLI11 acts on --version as it reads it and on --help at the end; the first given wins, and
    // an unknown option before them is refused as it would be without them.
    std::string unknown;
    if (const auto first = first_of_help_and_version(app, args, unknown);
        first != Options::Action::Run) {
      o.action = first;
    }
    if (o.action == Options::Action::Error) {
      o.text = printable(std::string(info.name) + ": unrecognized option '" + unknown + "'") +
               '\n' + try_help(info) + '\n';
      return o;
    }
    o.text = o.action == Options::Action::Help ? app.help() : version_text(info);
    return o;
  }
  // Arguments left over: the first is named, as GNU tools do.
  if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
    const auto options_end = std::find(args.begin(), args.end(), "--");
    const auto first =
        std::find_if(extra.begin(), extra.end(), [](const std::string& a) { return a != "--"; });
    const std::string& word = first != extra.end() ? *first : extra.front();
    const bool option = word.size() > 1 && word.front() == '-' &&
                        std::find(args.begin(), options_end, word) != options_end;
    o.action = Options::Action::Error;
    o.text = printable(std::string(info.name) + ": " +
                       (option ? "unrecognized option '" : "unexpected argument '") + word + "'") +
             '\n' + try_help(info) + '\n';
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
  // Starts at 1 to leave out the program's name; an argc of 0 or 1 gives an empty list, which
  // means a plain run.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(info, args);
}

}  // namespace app
