// The command-line parser as a function: what each command line asks for, and the one line a
// bad one gets; the key-step and size parsers; the display listing's lines.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli.h"
#include "app/help_text.h"
#include "app/printable.h"
#include "base/keys.h"
#include "runtime/display_lines.h"

namespace {

using app::KeyStep;
using app::Options;
using Action = Options::Action;
namespace vk = runtime::vk;

// kInfo refers to this array, so it has to be declared first and live as long as kInfo does.
constexpr app::KeyHelp kKeys[] = {{"Q", "red"}, {"Esc", "end"}};
// The first field is the program name that the tests expect in front of errors ("prog: ") and in
// the hint ("Try 'prog --help'").
constexpr app::ProgramInfo kInfo{"prog", "prog - a test program", kKeys};

// One accepted command line and what it must parse to. display_given separates an explicit
// "--display=0" from no option at all, since display is 0 in both.
struct Good {
  std::vector<std::string> args;
  Action action;
  int display;
  bool display_given;
};

TEST(CommandLine, GoodCommandLines) {
  // Both spellings of an option with a value are here, "--display 2" and "--display=0", and 1023
  // is the highest index taken; 1024 is among the bad ones below. The .png ending may be in any
  // case, "-" needs no ending, and a name that starts with a dash gets through when written as
  // "./-x.png".
  const std::vector<Good> cases = {
      {{}, Action::Run, 0, false},
      {{"--display", "2"}, Action::Run, 2, true},
      {{"--display=0"}, Action::Run, 0, true},
      {{"--display", "1023"}, Action::Run, 1023, true},
      {{"--list-displays"}, Action::ListDisplays, 0, false},
      {{"--help"}, Action::Help, 0, false},
      {{"-h"}, Action::Help, 0, false},
      {{"--version"}, Action::Version, 0, false},
      {{"--snapshot", "a.png"}, Action::Snapshot, 0, false},
      {{"--snapshot", "Shot.PNG"}, Action::Snapshot, 0, false},
      {{"--snapshot", "-"}, Action::Snapshot, 0, false},
      {{"--snapshot", "./-x.png"}, Action::Snapshot, 0, false},
      {{"--frame-stats"}, Action::Run, 0, false},
      {{"--display", "1", "--frame-stats"}, Action::Run, 1, true},
  };
  for (const auto& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    const Options o = app::parse_command_line(kInfo, c.args);
    // The parser's text is printed on a mismatch, so a line that was wrongly refused shows the
    // reason.
    EXPECT_EQ(o.action, c.action) << line << ": " << o.text;
    EXPECT_EQ(o.display, c.display) << line;
    EXPECT_EQ(o.display_given, c.display_given) << line;
  }
}

TEST(CommandLine, SnapshotTakesKeysAndSize) {
  // Key names are matched without regard to case: "Right" and "right" give the same step, and
  // "esc" gives Escape. The whole key list is one argument, split at white space.
  const Options o = app::parse_command_line(
      kInfo,
      {"--snapshot", "out.png", "--keys", "Right right Q wait:250 esc", "--size", "640x480"});
  ASSERT_EQ(o.action, Action::Snapshot) << o.text;
  EXPECT_EQ(o.snapshot_path, "out.png");
  // A step holds its kind, a key code and a wait. The member that does not apply stays 0, so
  // "wait:250" becomes {Wait, 0, 250} and "Q" becomes {Key, letter('Q'), 0}.
  const std::vector<KeyStep> expected = {{KeyStep::Kind::Key, vk::Right, 0},
                                         {KeyStep::Kind::Key, vk::Right, 0},
                                         {KeyStep::Kind::Key, vk::letter('Q'), 0},
                                         {KeyStep::Kind::Wait, 0, 250},
                                         {KeyStep::Kind::Key, vk::Escape, 0}};
  EXPECT_EQ(o.steps, expected);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);

  // Without --keys and --size a snapshot has no steps and the default size, 1024x768.
  const Options plain = app::parse_command_line(kInfo, {"--snapshot", "out.png"});
  EXPECT_TRUE(plain.steps.empty());
  EXPECT_EQ(plain.width, 1024);
  EXPECT_EQ(plain.height, 768);
}

// One refused command line and a piece of text its error must contain, either the offending
// argument or the wording of the message.
struct Bad {
  std::vector<std::string> args;
  std::string named;  // what the error line must name
};

TEST(CommandLine, BadCommandLinesGiveOneLineAndTheHint) {
  // Some cases sit just past a limit: 1024 is one above the highest index, and the twenty nines
  // overflow 64 bits, which must be refused and not wrapped. In "--snapshot --keys Q" the next
  // option is not taken as the file name. For "-x.png" the error has to offer "./-x.png", a form
  // the good lines accept. After "--", even "--help" is a plain argument.
  const std::vector<Bad> cases = {
      {{"stray"}, "stray"},
      {{"-x"}, "-x"},
      {{"--display"}, "option '--display' requires an argument (N)"},
      {{"--display", "abc"}, "abc"},
      {{"--display", "-1"}, "-1"},
      {{"--display", "1024"}, "1024"},
      {{"--display", "99999999999999999999"}, "99999999999999999999"},
      {{"--display", "1", "--display", "2"}, "option '--display' may be given only once"},
      {{"--display", "1", "--list-displays"}, "--list-displays"},
      {{"--snapshot", "a.png", "--display", "1"}, "--display"},
      {{"--keys", "Q"}, "--snapshot"},
      {{"--size", "10x10"}, "--snapshot"},
      {{"--snapshot"}, "option '--snapshot' requires an argument (FILE.png)"},
      {{"--snapshot", "a.png", "--keys"}, "option '--keys' requires an argument"},
      {{"--version=x"}, "option '--version' takes no argument"},
      {{"--snapshot", "a.png", "--keys", "Q Bogus"}, "Bogus"},
      {{"--snapshot", "a.png", "--keys", "wait:-5"}, "wait:-5"},
      {{"--snapshot", "a.png", "--keys", "wait:abc"}, "wait:abc"},
      {{"--snapshot", "a.png", "--size", "10x"}, "10x"},
      {{"--snapshot", "a.png", "--size", "0x10"}, "0x10"},
      {{"--snapshot", "a.png", "--size", "big"}, "big"},
      {{"--snapshot", "--keys", "Q"}, "--keys is an option"},
      {{"--snapshot", "-x.png"}, "./-x.png"},
      {{"--snapshot", "a.txt"}, "must end in .png"},
      {{"--snapshot", "png"}, "must end in .png"},
      {{"--snapshot", ""}, "a file name is needed"},
      {{"--snapshot", "a.png", "--frame-stats"}, "--frame-stats"},
      {{"--list-displays", "--frame-stats"}, "--frame-stats"},
      {{"--control", "--snapshot", "a.png"}, "--snapshot"},
      {{"--snapshot", "a.png", "--keys", "Q", "--control"}, "--control"},
      {{"--control", "--list-displays"}, "--list-displays"},
      {{"--frob"}, "unrecognized option '--frob'"},
      // An unknown option before --help or --version is refused, as GNU tools refuse it.
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"-x", "--version"}, "unrecognized option '-x'"},
      {{"--display", "1", "--frob=2", "-h"}, "unrecognized option '--frob=2'"},
      {{"--", "--help", "b"}, "unexpected argument '--help'"},
      {{"a", "b"}, "unexpected argument 'a'"},
  };
  for (const auto& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    const Options o = app::parse_command_line(kInfo, c.args);
    // The checks below take the text apart, so they make sense only for an error; ASSERT ends the
    // test here otherwise.
    ASSERT_EQ(o.action, Action::Error) << line;
    const auto first_end = o.text.find('\n');
    ASSERT_NE(first_end, std::string::npos) << line;
    const std::string first = o.text.substr(0, first_end);
    EXPECT_EQ(first.rfind("prog: ", 0), 0u) << line << ": " << first;
    EXPECT_NE(first.find(c.named), std::string::npos) << line << ": " << first;
    // The whole rest of the text is compared, not searched, so a second error line or anything
    // after the hint fails. For {"a", "b"} that means only 'a' is reported.
    EXPECT_EQ(o.text.substr(first_end + 1), "Try 'prog --help' for more information.\n") << line;
  }
}

TEST(CommandLine, EchoedTextCannotActOnTheTerminal) {
  // Control bytes come out as \x and two hex digits, while well-formed UTF-8 text passes
  // unchanged. In the last case 0xea opens a three-byte sequence but only two bytes are there, so
  // both are escaped. The literals are split before "2J" because a hex escape takes in all hex
  // digits that follow: "\x9b2J" would be read as \x9b2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain Right", "plain Right"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"bell\a tab\t cr\r del\x7f", "bell\\x07 tab\\x09 cr\\x0d del\\x7f"},
      {"\xc2\x9b"
       "2J csi",
       "\\xc2\\x9b2J csi"},  // C1 control, UTF-8 encoded
      {"\x9b"
       "2J",
       "\\x9b2J"},  // C1 control as a raw byte
      {"굴림 Ä", "굴림 Ä"},
      {"cut \xea\xb5", "cut \\xea\\xb5"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(app::printable(in), out) << in;
  // The same rule seen through the parser: a bad key name that holds an escape byte is still named
  // in the error, but in its escaped form.
  const Options o = app::parse_command_line(kInfo, {"--snapshot", "a.png", "--keys", "\x1b]2;x"});
  ASSERT_EQ(o.action, Action::Error);
  EXPECT_EQ(o.text.find('\x1b'), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("\\x1b]2;x"), std::string::npos) << o.text;
}

TEST(CommandLine, HelpAndVersionTexts) {
  // The third entry is there for its length: its label sets the width of the key column, and its
  // text is too long for one line and has to wrap.
  const app::KeyHelp keys[] = {
      {"Q", "red"},
      {"Esc", "end"},
      {"Q W E R T Y U I", "background red, green, blue, yellow, magenta, cyan, white, black"}};
  const app::ProgramInfo wide{"prog", "prog - a test program", keys};
  const Options help = app::parse_command_line(wide, {"--help"});
  EXPECT_NE(help.text.find("prog - a test program"), std::string::npos);
  // rfind with position 0 can match only at the start, so this says that the help begins with the
  // usage text.
  EXPECT_EQ(help.text.rfind(app::usage(wide) + "\n", 0), 0u) << help.text;
  EXPECT_NE(help.text.find("\n  -h, --help  "), std::string::npos) << help.text;
  EXPECT_NE(help.text.find("\n      --version  "), std::string::npos) << help.text;
  // A key's text that does not fit goes on under itself.
  EXPECT_NE(help.text.find("\n  Q                red\n  Esc              end\n"
                           "  Q W E R T Y U I  background red, green, blue, yellow, magenta, "
                           "cyan, white,\n                   black\n"),
            std::string::npos)
      << help.text;
  EXPECT_NE(help.text.find("\nReport bugs to: "), std::string::npos) << help.text;
  EXPECT_NE(help.text.find("\nprog home page: <http"), std::string::npos) << help.text;
  std::istringstream lines(help.text);
  for (std::string l; std::getline(lines, l);) {
    std::size_t columns = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a character counts
    // once however many bytes it takes: "Ä" is c3 84 and adds 1, not 2.
    for (const char c : l) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    EXPECT_LE(columns, 80u) << l;
  }

  const Options version = app::parse_command_line(wide, {"--version"});
  // The version number is spelled out here, so this line has to change along with the program's
  // version.
  EXPECT_EQ(version.text.rfind("prog 2.3.0\nCopyright (C) ", 0), 0u) << version.text;
  EXPECT_NE(version.text.find("\nLicense MIT: "), std::string::npos) << version.text;
  EXPECT_NE(version.text.find("NO WARRANTY"), std::string::npos) << version.text;

  // The first of --help and --version wins, whatever comes around them.
  const std::vector<std::pair<std::vector<std::string>, Action>> order = {
      {{"--help", "--version"}, Action::Help},
      {{"--version", "--help"}, Action::Version},
      {{"-h", "--version"}, Action::Help},
      {{"--version", "-h"}, Action::Version},
      {{"--display", "1", "--version", "--help"}, Action::Version},
      {{"--snapshot", "a.png", "--keys", "Q", "--help", "--version"}, Action::Help},
      // Once help or version is asked for, what follows it is not read.
      {{"--help", "--bogus"}, Action::Help},
      {{"--display=1", "--version", "-x"}, Action::Version},
  };
  for (const auto& [args, action] : order) {
    const Options o = app::parse_command_line(wide, args);
    EXPECT_EQ(o.action, action) << ::testing::PrintToString(args);
    // The text must equal that of --help or --version given alone, so nothing about the other
    // arguments, such as the unknown "--bogus" after --help, may slip into it.
    EXPECT_EQ(o.text, action == Action::Help ? help.text : version.text)
        << ::testing::PrintToString(args);
  }
}

TEST(CommandLine, ArgcArgvSkipsTheProgramName) {
  // The program name is itself "--display" here. If it were parsed too, the option would appear
  // twice or take the second "--display" as its value, and 3 would not come out. The array has no
  // null at its end, so the count of 3 is what bounds it.
  const char* argv[] = {"--display", "--display", "3"};
  const Options o = app::parse_command_line(kInfo, 3, argv);
  EXPECT_EQ(o.action, Action::Run) << o.text;
  EXPECT_EQ(o.display, 3);
}

TEST(KeySteps, NamesAndWaits) {
  std::string error;
  // Leading spaces, a tab and a final newline all count as separators. The waits are the two ends
  // of the allowed range, 0 and 3600000; 3600001 is refused below. A bare "1" is the digit key,
  // while "num5" is the numeric pad's.
  const auto steps =
      app::parse_key_steps("  F1\tnum5 Space shift wait:0 wait:3600000 1 9 Z\n", error);
  ASSERT_TRUE(steps) << error;
  const std::vector<KeyStep> expected = {{KeyStep::Kind::Key, vk::F1, 0},
                                         {KeyStep::Kind::Key, vk::numpad(5), 0},
                                         {KeyStep::Kind::Key, vk::Space, 0},
                                         {KeyStep::Kind::Key, vk::Shift, 0},
                                         {KeyStep::Kind::Wait, 0, 0},
                                         {KeyStep::Kind::Wait, 0, 3'600'000},
                                         {KeyStep::Kind::Key, vk::digit(1), 0},
                                         {KeyStep::Kind::Key, vk::digit(9), 0},
                                         {KeyStep::Kind::Key, vk::letter('Z'), 0}};
  EXPECT_EQ(*steps, expected);
  for (const char* bad : {"wait:3600001", "wait:", "wait:1.5", "F13", "QQ", "Esc,Q", "Ä"}) {
    // Cleared so that a message left from the previous name cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(app::parse_key_steps(bad, error)) << bad;
    // Each bad text is a single word and must be quoted whole. "Esc,Q" is one of them because a
    // comma does not separate keys.
    EXPECT_NE(error.find(bad), std::string::npos) << bad << ": " << error;
  }
}

TEST(KeySteps, EveryNameMapsBackToItsKey) {
  for (const auto& k : app::key_names()) {
    EXPECT_EQ(app::key_from_name(k.name), k.vk) << k.name;
    // key_name may return a different name from k.name if a key has several; it is enough that the
    // name it picks leads back to the same key.
    EXPECT_EQ(app::key_from_name(app::key_name(k.vk)), k.vk) << k.name;
  }
  // The loop would accept any name that maps back, so these lines fix the exact spelling for a few
  // keys.
  EXPECT_EQ(app::key_name(vk::Escape), "Esc");
  EXPECT_EQ(app::key_name(vk::digit(0)), "0");
  EXPECT_EQ(app::key_name(vk::numpad(0)), "Num0");
}

TEST(DisplayListing, OneLinePerDisplay) {
  // The first mode is the native one and the second the mode in use. Display 1 therefore lists
  // 1280x720 with 1920x1080 as native, and display 4, whose native mode is 0x0, gets no native
  // part. An empty name and a refresh rate of 0 are put into words for display 2. The scale is
  // only printed and never applied to the size: display 3 stays 2560x1600 at 1.5.
  const std::vector<runtime::DisplayInfo> displays = {
      {0, "DP-1", {3840, 2160, 60}, {3840, 2160, 60}, "", 1},
      {1, "HDMI-1", {1920, 1080, 60}, {1280, 720, 59.94}, "", 1},
      {2, "", {800, 600, 0}, {800, 600, 0}, "", 1},
      {3, "eDP-1", {2560, 1600, 120}, {2560, 1600, 120}, "", 1.5},
      {4, "DUMMY1", {0, 0, 0}, {1024, 768, 60}, "", 2},
      {5, "HEADLESS-1", {1200, 800, 60}, {1200, 800, 60}, "Headless output 1", 1.5},
      {6, "eDP-1", {2880, 1800, 120}, {1920, 1200, 60}, "", 1.75},
  };
  // The mode in device pixels first, as a user sets it; the native one only where it differs.
  EXPECT_EQ(runtime::format_displays(displays),
            "0  DP-1  3840x2160  60 Hz  scale 1\n"
            "1  HDMI-1  1280x720  59.94 Hz  scale 1  (native 1920x1080)\n"
            "2  (unnamed)  800x600  refresh rate unknown  scale 1\n"
            "3  eDP-1  2560x1600  120 Hz  scale 1.5\n"
            "4  DUMMY1  1024x768  60 Hz  scale 2\n"
            "5  HEADLESS-1  1200x800  60 Hz  scale 1.5  \"Headless output 1\"\n"
            "6  eDP-1  1920x1200  60 Hz  scale 1.75  (native 2880x1800)\n");
}

}  // namespace
