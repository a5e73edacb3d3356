// The Windows executables end to end under Wine in a private Xvfb: the first screen as drawn
// through GDI, keys typed into the window and read back from the screen, and Esc ending the
// process. Outside CI the tests skip where Wine cannot run; in CI that is a failure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "base/color.h"
#include "base/frame.h"
#include "control_client.h"
#include "environment.h"
#include "process.h"
#include "support/colours.h"
#include "support/frame_diff.h"
#include "support/png_reader.h"
#include "wait.h"
#include "xvfb.h"

namespace {

using namespace testing_support::colours;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtime::Color;
using runtime::Frame;
using runtime::RGB;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// One check of a screen: "" when it holds, else what is wrong.
using Probe = std::function<std::string(const Frame&)>;

Probe pixel_is(int x, int y, Color colour) {
  return [=](const Frame& s) -> std::string {
    if (s.at(x, y) == colour) return {};
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
           e2e::describe_color(s.at(x, y)) + ", not " + e2e::describe_color(colour);
  };
}

int count(const Frame& s, Color colour, int x, int y, int w, int h) {
  int n = 0;
  for (int yy = y; yy < y + h && yy < s.height(); ++yy) {
    for (int xx = x; xx < x + w && xx < s.width(); ++xx) n += s.at(xx, yy) == colour ? 1 : 0;
  }
  return n;
}

Probe text_in(int x, int y, int w, int h, Color colour) {
  return [=](const Frame& s) -> std::string {
    if (count(s, colour, x, y, w, h) > 8) return {};
    return "no " + e2e::describe_color(colour) + " text in the box at (" + std::to_string(x) +
           ", " + std::to_string(y) + ")";
  };
}

e2e::RunResult run(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                   std::chrono::milliseconds timeout) {
  e2e::ProcessOptions options;
  options.argv = std::move(argv);
  options.set_env = env;
  return e2e::run(std::move(options), timeout);
}

// The X server a Wine session runs on: an Xvfb of kWidth x kHeight, a Xephyr of that size inside
// a larger Xvfb, whose screen the session can change, or Xorg's dummy driver with two monitors.
enum class Screen { Fixed, Resizable, TwoMonitors };

// A Wine session of its own: the prefix and the logs in a temporary folder, a private X server,
// and the program under test started there through wine.
class WineTest : public testing::Test {
 protected:
  // Starts `name`.exe from the Windows build; skips (fails in CI) where it cannot.
  // With `stdin_pipe`, its standard input comes from app().process().write_stdin(); `env` adds
  // to the session's environment or replaces its values. A second launch in the same test reuses
  // the session.
  void launch(const std::string& name, const std::vector<std::string>& args = {},
              Screen screen = Screen::Fixed, bool stdin_pipe = false,
              const std::map<std::string, std::string>& env = {}) {
    const fs::path exe = dir_.empty() ? prepare(name, screen) : exe_path(name);
    if (exe.empty()) return;
    app_.reset();
    e2e::AppOptions options;
    options.stdin_pipe = stdin_pipe;
    options.args = {exe.string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = env_;
    for (const auto& [key, value] : env) options.env[key] = value;
    app_ = std::make_unique<e2e::App>(env_.at("DISPLAY"), "wine", options);
  }

  // Runs a Windows program to its end in the Wine session.
  e2e::RunResult run_windows(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env_, 60s);
  }

  // Runs `name`.exe with the arguments to its end in the Wine session.
  e2e::RunResult run_exe(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"wine", exe_path(name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env_, 60s);
  }

  // Makes the Wine session for `name`.exe and returns its path; empty, having skipped (failed in
  // CI), where it cannot.
  fs::path prepare(const std::string& name, Screen screen = Screen::Fixed) {
    const std::string missing =
        e2e::missing_tools({e2e::kXvfb, e2e::kXdotool, {"wine", "wine"}, {"wineserver", "wine"}});
    if (screen == Screen::Resizable && missing.empty()) {
      if (const std::string x = e2e::missing_tools({{"Xephyr", "xserver-xephyr"}}); !x.empty()) {
        unavailable("the Wine tests cannot run: " + x);
        return {};
      }
    }
    if (screen == Screen::TwoMonitors && missing.empty()) {
      if (const std::string x = e2e::XorgDummy::missing(); !x.empty()) {
        unavailable("the Wine tests cannot run: " + x);
        return {};
      }
    }
    if (!missing.empty()) {
      unavailable("the Wine tests cannot run: " + missing);
      return {};
    }
    const fs::path exe = exe_path(name);
    if (!fs::exists(exe)) {
      unavailable(exe.string() +
                  " is missing: build it with bash scripts/setup.sh --test && "
                  "cmake --preset windows && cmake --build --preset windows");
      return {};
    }
    char pattern[] = "/tmp/ostiv-wine-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      unavailable("cannot make a temporary folder");
      return {};
    }
    dir_ = pattern;
    std::string display;
    if (screen == Screen::TwoMonitors) {
      dummy_ = std::make_unique<e2e::XorgDummy>();
      display = dummy_->display();
    } else {
      server_ = screen == Screen::Resizable ? std::make_unique<e2e::Xvfb>(1700, 1300)
                                            : std::make_unique<e2e::Xvfb>(kWidth, kHeight);
      display = server_->display();
    }
    if (screen == Screen::Resizable) {
      nested_ = std::make_unique<e2e::XServer>(
          std::vector<std::string>{"Xephyr", "-resizeable", "-screen",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                   "-nolisten", "tcp", "-ac", "-noreset"},
          std::map<std::string, std::string>{{"DISPLAY", server_->display()}});
    }
    env_ = {{"DISPLAY", nested_ ? nested_->display() : display},
            {"WINEPREFIX", (dir_ / "prefix").string()},
            {"WINEDEBUG", "-all"},
            // No Mono or Gecko installer dialogs while the prefix is made.
            {"WINEDLLOVERRIDES", "mscoree=;mshtml="}};
    // The first start of a fresh prefix takes tens of seconds.
    const e2e::RunResult boot = run({"wine", "wineboot", "-i"}, env_, 180s);
    if (boot.status != e2e::ExitStatus{true, 0}) {
      unavailable("Wine cannot start here: wineboot " +
                  (boot.status ? e2e::describe(*boot.status) : "did not finish in 180 s") + "\n" +
                  boot.err);
      return {};
    }
    return exe;
  }

  static fs::path exe_path(const std::string& name) {
    const char* build = std::getenv("OSTIV_WINDOWS_BUILD_DIR");
    return fs::path(build != nullptr ? build : "") / (name + ".exe");
  }

  void unavailable(const std::string& why) {
    if (e2e::in_ci()) {
      FAIL() << why;
    } else {
      GTEST_SKIP() << why;
    }
  }

  const fs::path& dir() const { return dir_; }
  const std::map<std::string, std::string>& env_of_test() const { return env_; }

  // Waits until every probe holds; fails with the first that does not, and the program's output.
  void expect_screen(const std::string& after, const std::vector<Probe>& probes,
                     std::chrono::seconds timeout = 20s) {
    std::string failure;
    const auto all_hold = [&](const Frame& s) {
      for (const Probe& p : probes) {
        failure = p(s);
        if (!failure.empty()) return false;
      }
      return true;
    };
    EXPECT_TRUE(app_->eventually(all_hold, "the screen after " + after, timeout))
        << failure << "\nprogram output:\n"
        << app_->err();
  }

  void press(const std::string& key) { app_->key(key); }
  e2e::App& app() { return *app_; }
  std::string app_err() const { return app_->err(); }

  void expect_esc_ends() {
    press("Escape");
    const auto status = app_->wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "still running 30 s after Esc";
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0})) << app_->err();
  }

  bool started() const { return app_ != nullptr && !IsSkipped() && !HasFatalFailure(); }

  void TearDown() override {
    app_.reset();
    if (!env_.empty()) run({"wineserver", "-k"}, env_, 20s);
    nested_.reset();
    server_.reset();
    dummy_.reset();
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

 private:
  fs::path dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<e2e::Xvfb> server_;
  std::unique_ptr<e2e::XServer> nested_;  // the resizable screen, inside server_
  std::unique_ptr<e2e::XorgDummy> dummy_;
  std::unique_ptr<e2e::App> app_;
};

// Every pixel of the box is `colour`.
Probe box_is(int x, int y, int w, int h, Color colour) {
  return [=](const Frame& s) -> std::string {
    if (s.width() < x + w || s.height() < y + h) {
      return "the screen is " + std::to_string(s.width()) + "x" + std::to_string(s.height());
    }
    const int n = count(s, colour, x, y, w, h);
    if (n == w * h) return {};
    return std::to_string(w * h - n) + " pixels of the box at (" + std::to_string(x) + ", " +
           std::to_string(y) + ") " + std::to_string(w) + "x" + std::to_string(h) + " are not " +
           e2e::describe_color(colour);
  };
}

// The lines of the crosshair at (0, 0) to the far edges of a w x h screen, and black everywhere
// else but where the labels stand (the readouts at the top left, the colour readouts and version
// at fixed places towards the middle).
std::vector<Probe> covers(int w, int h) {
  std::vector<Probe> out{box_is(0, 0, w, 1, kRed), box_is(0, 0, 1, h, kRed),
                         box_is(100, 1, 490, std::min(h, 530) - 1, kBlack)};
  if (w > 830) out.push_back(box_is(830, 1, w - 830, h - 1, kBlack));
  if (h > 600) out.push_back(box_is(1, 600, w - 1, h - 600, kBlack));
  return out;
}

// The monitor's mode changed from inside the session (ChangeDisplaySettingsExW, as the display
// settings do) while the program runs: WM_DISPLAYCHANGE, the window on the new mode, one line a
// change. Wine cannot change a monitor's scale while a program runs: that is not tried.
TEST_F(WineTest, FullEditionFollowsModeChangesOfItsMonitor) {
  if (std::string(OSTIV_CHANGE_MODE_EXE).empty()) {
    unavailable("no x86_64-w64-mingw32-g++ to build the mode-changing helper");
    return;
  }
  launch("ostiv23", {}, Screen::Resizable);
  if (!started()) return;
  // No labels' text to wait for in the new areas, which hold nothing but background.
  expect_screen("start", covers(kWidth, kHeight), 120s);
  if (HasFailure()) return;
  for (auto [w, h] : {std::pair{1600, 1200}, {800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto r = run_windows(OSTIV_CHANGE_MODE_EXE, {std::to_string(w), std::to_string(h)});
    ASSERT_EQ(r.status, (e2e::ExitStatus{true, 0})) << r.err;
    expect_screen(std::to_string(w) + "x" + std::to_string(h), covers(w, h));
  }
  press("Right");
  expect_screen("Right", {box_is(1, 0, 1, 600, kRed), pixel_is(0, 300, kBlack)});
  expect_esc_ends();
  std::vector<std::string> said;
  std::istringstream lines(app_err());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows console's line end
    if (line.find(" is now ") != std::string::npos) said.push_back(line);
  }
  const std::string display = "ostiv23: display 0 (\\\\.\\DISPLAY1) is now ";
  const std::string unknown = ", refresh rate unknown, paced at 60 Hz";
  EXPECT_EQ(said, (std::vector<std::string>{display + "1600x1200" + unknown,
                                            display + "800x600" + unknown}))
      << app_err();
}

// The probes run on the part of the screen right of x = `left`: a window on the monitor there.
Probe right_of(int left, std::vector<Probe> probes) {
  return [=](const Frame& s) -> std::string {
    if (s.width() <= left) return "the screen is " + std::to_string(s.width()) + " wide";
    Frame part(s.width() - left, s.height());
    for (int y = 0; y < s.height(); ++y) std::copy_n(s.row(y) + left, part.width(), part.row(y));
    for (const Probe& p : probes) {
      if (std::string failure = p(part); !failure.empty()) {
        return failure + " (right of x = " + std::to_string(left) + ")";
      }
    }
    return {};
  };
}

// Two monitors, Xorg's dummy outputs: --display 1 covers the second (at x = 1280) and leaves the
// first alone; detaching it, as "Disconnect this display" does, ends the run with status 1 and
// one line naming it. (A mode change of that monitor before the detach makes Wine 8's wineserver
// crash when the program exits, which loses its exit status: mode changes are tried above.)
TEST_F(WineTest, SecondMonitorCoveredAndItsDetachingEndsTheRun) {
  if (std::string(OSTIV_CHANGE_MODE_EXE).empty()) {
    unavailable("no x86_64-w64-mingw32-g++ to build the mode-changing helper");
    return;
  }
  if (prepare("ostiv23", Screen::TwoMonitors).empty()) return;
  // A fresh Wine session may take a moment to see the second monitor.
  e2e::RunResult listing;
  e2e::wait_until(
      [&] {
        listing = run_exe("ostiv23", {"--list-displays"});
        return listing.out.find("\\\\.\\DISPLAY2") != std::string::npos;
      },
      30s);
  EXPECT_NE(listing.out.find("0  \\\\.\\DISPLAY1  1280x800  60 Hz  scale 1"), std::string::npos)
      << listing.out;
  ASSERT_NE(listing.out.find("1  \\\\.\\DISPLAY2  1024x768  60 Hz  scale 1"), std::string::npos)
      << listing.out;
  EXPECT_EQ(run_exe("ostiv23", {"--display", "2"}).status, (e2e::ExitStatus{true, 2}));

  launch("ostiv23", {"--display", "1"});
  if (!started()) return;
  expect_screen(
      "start",
      {right_of(1280, covers(1024, 768)), pixel_is(0, 300, kBlack), pixel_is(300, 0, kBlack)},
      120s);
  if (HasFailure()) return;

  const auto off = run_windows(OSTIV_CHANGE_MODE_EXE, {"0", "0", "\\\\.\\DISPLAY2"});
  ASSERT_EQ(off.status, (e2e::ExitStatus{true, 0})) << off.err;
  const auto status = app().wait_exit(30s);
  ASSERT_TRUE(status.has_value()) << "still running 30 s after its monitor was detached";
  EXPECT_EQ(*status, (e2e::ExitStatus{true, 1})) << app_err();
  std::vector<std::string> said;
  std::istringstream lines(app_err());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("ostiv23: display ") == 0) said.push_back(line);
  }
  EXPECT_EQ(
      said,
      (std::vector<std::string>{"ostiv23: display 1 (\\\\.\\DISPLAY2) went away; the test ends"}))
      << app_err();
}

// --control through a pipe into the Windows programs: the reader thread on the console handle,
// the wake-up through the message queue, and snapshots written with Win32 calls.
TEST_F(WineTest, ControlChannelDrivesBothEditions) {
  for (const std::string name : {"ostiv23", "ostiv"}) {
    SCOPED_TRACE(name);
    launch(name, {"--control"}, Screen::Fixed, true);
    if (!started()) return;
    expect_screen("start", {pixel_is(1000, 700, kBlack)});
    e2e::ControlClient rig(app().process());
    EXPECT_EQ(rig.send("keys Q"), "ok");
    EXPECT_EQ(rig.send("shown").rfind("ok shown=", 0), 0u);
    expect_screen("keys Q", {pixel_is(1000, 700, kRed)});
    const std::string state = rig.send("state");
    EXPECT_NE(state.find("\"background\":[255,0,0]"), std::string::npos) << state;
    const std::string windows_dir =
        "Z:" + std::regex_replace(dir().string(), std::regex("/"), "\\");
    EXPECT_EQ(rig.send("snapshot " + windows_dir + "\\control.png"),
              "ok " + windows_dir + "\\control.png");
    const auto reference = run_exe(
        name, {"--snapshot", windows_dir + "\\reference.png", "--keys", "Q", "--size", "1024x768"});
    ASSERT_EQ(reference.status, (e2e::ExitStatus{true, 0})) << reference.err;
    std::string error;
    const auto got = testing_support::read_png((dir() / "control.png").string(), error);
    ASSERT_TRUE(got) << error;
    const auto expected = testing_support::read_png((dir() / "reference.png").string(), error);
    ASSERT_TRUE(expected) << error;
    EXPECT_TRUE(e2e::same_image(*got, *expected, "control-snapshot"));
    EXPECT_EQ(rig.send("keys A"), "ok");
    const std::string ramp = rig.send("state");
    EXPECT_NE(ramp.find("\"ramp\":{\"running\":true"), std::string::npos) << ramp;
    EXPECT_EQ(rig.send("keys Nope").rfind("error unknown key name", 0), 0u);
    EXPECT_EQ(rig.send("quit"), "ok");
    const auto status = app().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "still running 30 s after quit";
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0})) << app_err();
  }
}

// Both editions ask Windows to keep the display on and the system awake for as long as they run,
// and clear the request as they end. Wine's ntdll reports each SetThreadExecutionState with its
// flags: ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, then ES_CONTINUOUS alone.
TEST_F(WineTest, BothEditionsKeepTheDisplayOnWhileTheyRun) {
  const std::regex call("NtSetThreadExecutionState \\((0x[0-9a-f]+),");
  const auto calls = [&] {
    std::vector<std::string> out;
    const std::string err = app_err();
    for (auto it = std::sregex_iterator(err.begin(), err.end(), call); it != std::sregex_iterator();
         ++it) {
      out.push_back((*it)[1]);
    }
    return out;
  };
  for (const std::string name : {"ostiv23", "ostiv"}) {
    SCOPED_TRACE(name);
    launch(name, {"--control"}, Screen::Fixed, true, {{"WINEDEBUG", "-all,warn+ntdll"}});
    if (!started()) return;
    expect_screen("start", {pixel_is(1000, 700, kBlack)});
    e2e::ControlClient rig(app().process());
    const std::string state = rig.send("state");
    EXPECT_NE(state.find("\"kept_awake\":true"), std::string::npos) << state;
    EXPECT_EQ(calls(), std::vector<std::string>{"0x80000003"}) << app_err();
    EXPECT_EQ(rig.send("quit"), "ok");
    const auto status = app().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "still running 30 s after quit";
    EXPECT_EQ(*status, (e2e::ExitStatus{true, 0})) << app_err();
    EXPECT_EQ(calls(), (std::vector<std::string>{"0x80000003", "0x80000000"})) << app_err();
  }
}

TEST_F(WineTest, FullEditionStartScreenKeysAndEsc) {
  launch("ostiv23");
  if (!started()) return;

  // The first start of a fresh prefix takes a while; later screens come within a few frames.
  expect_screen(
      "start",
      {pixel_is(0, 100, kRed), pixel_is(0, kHeight - 1, kRed), pixel_is(500, 0, kRed),
       pixel_is(kWidth - 1, 0, kRed), pixel_is(5, 5, kRed), pixel_is(1, 1, kBlack),
       pixel_is(512, 384, kBlack), text_in(10, 10, 63, 17, kWhite), text_in(10, 27, 63, 17, kWhite),
       text_in(599, 563, 216, 13, kWhite), text_in(735, 540, 58, 16, kWhite)},
      120s);
  if (HasFailure()) return;

  press("Right");
  expect_screen("Right", {pixel_is(1, 300, kRed), pixel_is(0, 300, kBlack)});
  press("Down");
  expect_screen("Down", {pixel_is(300, 1, kRed), pixel_is(300, 0, kBlack)});
  press("Right");
  press("Right");
  expect_screen("two more Right", {pixel_is(3, 300, kRed), pixel_is(1, 300, kBlack)});
  // P: the 16-pixel grid in the line colour, the crosshair hidden; P again clears it.
  press("p");
  expect_screen("P",
                {pixel_is(16, 300, kRed), pixel_is(512, 300, kRed), pixel_is(300, 16, kRed),
                 pixel_is(1008, 752, kRed), pixel_is(300, 1, kBlack), pixel_is(12, 305, kBlack)});
  press("p");
  expect_screen("P again",
                {pixel_is(16, 300, kBlack), pixel_is(300, 16, kBlack), pixel_is(3, 300, kRed)});
  // Q: red background; the labels turn to its inverse, cyan.
  press("q");
  expect_screen("Q", {pixel_is(512, 384, kRed), pixel_is(1023, 767, kRed),
                      text_in(599, 579, 216, 13, kCyan)});
  expect_esc_ends();
}

}  // namespace

// The command line of a windowed Windows program: --version reaches the caller's stdout, and a
// snapshot, drawn with GDI text on the headless backend, is a PNG another decoder reads.
TEST_F(WineTest, VersionAndSnapshotFromTheCommandLine) {
  if (prepare("ostiv23").empty()) return;

  for (const std::string name : {"ostiv23", "ostiv"}) {
    const e2e::RunResult version = run_exe(name, {"--version"});
    EXPECT_EQ(version.status, (e2e::ExitStatus{true, 0})) << version.err;
    // Text mode on Windows ends lines with CR LF.
    EXPECT_EQ(version.out.rfind(name + " " OSTIV_VERSION "\r\nCopyright (C) ", 0), 0u)
        << version.out << version.err;
  }

  const fs::path shot = dir() / "shot.png";
  const e2e::RunResult r = run_exe("ostiv23", {"--snapshot", "Z:" + shot.string(), "--keys",
                                               "Right Right F6 Q", "--size", "640x480"});
  ASSERT_EQ(r.status, (e2e::ExitStatus{true, 0})) << r.err;
  std::string error;
  const std::optional<Frame> f = testing_support::read_png(shot.string(), error);
  ASSERT_TRUE(f) << error;
  ASSERT_EQ(f->width(), 640);
  ASSERT_EQ(f->height(), 480);
  const Color green = RGB(0, 255, 0);
  EXPECT_EQ(f->at(500, 300), kRed) << "Q: red background";
  EXPECT_EQ(f->at(0, 300), kRed) << "the line has left column 0";
  EXPECT_EQ(f->at(2, 300), green) << "F6: the moved crosshair in its line colour";
  EXPECT_EQ(f->at(500, 0), green) << "the horizontal line stays on row 0";
  EXPECT_GT(count(*f, kCyan, 0, 0, 640, 480), 8) << "the labels in the inverse of red";

  // Standard output on a character device that is not a console takes the image: NUL, through
  // cmd, and the Unix /dev/null under Wine. Only a console is refused.
  std::string windows_exe = "Z:" + exe_path("ostiv23").string();
  std::replace(windows_exe.begin(), windows_exe.end(), '/', '\\');
  const std::vector<std::vector<std::string>> devices = {
      {"wine", "cmd", "/c", windows_exe + " --snapshot - --size 64x48 >NUL"},
      {"bash", "-c", "exec wine \"$0\" --snapshot - --size 64x48 >/dev/null",
       exe_path("ostiv23").string()}};
  for (const auto& argv : devices) {
    SCOPED_TRACE(argv.back());
    const e2e::RunResult to_device = run(argv, env_of_test(), 60s);
    EXPECT_EQ(to_device.status, (e2e::ExitStatus{true, 0})) << to_device.err;
    EXPECT_EQ(to_device.err.find("terminal"), std::string::npos) << to_device.err;
  }

  // An unwritable path: status 1 and no file.
  const fs::path missing = dir() / "no-such-folder" / "shot.png";
  const e2e::RunResult bad = run_exe("ostiv23", {"--snapshot", "Z:" + missing.string()});
  EXPECT_EQ(bad.status, (e2e::ExitStatus{true, 1})) << bad.err;
  EXPECT_NE(bad.err.find("cannot write"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(missing));
}

// A text line as a snapshot shows it: the rows from its first ink to its last, and its leftmost
// ink column.
struct TextBand {
  int top = 0;
  int bottom = 0;
  int left = 0;
  friend bool operator==(const TextBand&, const TextBand&) = default;
};

std::ostream& operator<<(std::ostream& out, const TextBand& b) {
  return out << "rows " << b.top << "-" << b.bottom << " from column " << b.left;
}

// The runs of rows in the box that hold ink of `colour`, top to bottom.
std::vector<TextBand> text_bands(const Frame& f, int x, int y, int w, int h, Color colour) {
  std::vector<TextBand> bands;
  bool open = false;
  for (int row = y; row < y + h && row < f.height(); ++row) {
    int left = -1;
    for (int col = x; col < x + w && col < f.width() && left < 0; ++col) {
      if (f.at(col, row) == colour) left = col;
    }
    if (left < 0) {
      open = false;
    } else if (!open) {
      bands.push_back({row, row, left});
      open = true;
    } else {
      bands.back().bottom = row;
      bands.back().left = std::min(bands.back().left, left);
    }
  }
  return bands;
}

// Where an empty line stands between two text lines: after line n (1-based) when the blank rows
// below it are as many as the tallest line has rows of ink; between neighbouring lines there are
// only the few rows of leading and what the glyphs leave empty.
std::vector<int> gaps_after(const std::vector<TextBand>& bands) {
  int tallest = 0;
  for (const TextBand& b : bands) tallest = std::max(tallest, b.bottom - b.top + 1);
  std::vector<int> gaps;
  for (std::size_t i = 1; i < bands.size(); ++i) {
    if (bands[i].top - bands[i - 1].bottom - 1 >= tallest) gaps.push_back(static_cast<int>(i));
  }
  return gaps;
}

// Where 굴림 and 돋움체 are missing (as under Wine) the help texts come in the faces the
// executables carry, laid out as the Linux build lays them out: the compact key help in its 33
// lines with the key groups apart, the full help's lines where they are on Linux.
TEST_F(WineTest, HelpTextsLayOutAsOnLinux) {
  if (prepare("ostiv").empty()) return;
  const std::string linux_programs[] = {OSTIV_LINUX, OSTIV23_LINUX};
  if (linux_programs[0].empty() || linux_programs[1].empty()) {
    GTEST_SKIP() << "the Linux programs are not built here";
  }
  const auto shots = [&](const std::string& name, const std::string& linux_exe,
                         const std::string& keys) {
    const fs::path windows_png = dir() / (name + "-windows.png");
    const fs::path linux_png = dir() / (name + "-linux.png");
    const e2e::RunResult w =
        run_exe(name, {"--snapshot", "Z:" + windows_png.string(), "--keys", keys});
    EXPECT_EQ(w.status, (e2e::ExitStatus{true, 0})) << w.err;
    const e2e::RunResult l =
        run({linux_exe, "--snapshot", linux_png.string(), "--keys", keys}, {}, 60s);
    EXPECT_EQ(l.status, (e2e::ExitStatus{true, 0})) << l.err;
    std::string error;
    auto wf = testing_support::read_png(windows_png.string(), error);
    auto lf = testing_support::read_png(linux_png.string(), error);
    EXPECT_TRUE(wf && lf) << error;
    return std::make_pair(wf.value_or(Frame(1, 1)), lf.value_or(Frame(1, 1)));
  };

  {
    SCOPED_TRACE("ostiv: F1");
    const Color green = RGB(0, 255, 0);
    const auto [on_windows, on_linux] = shots("ostiv", linux_programs[0], "F1");
    const auto bands = text_bands(on_windows, 50, 36, 224, 599, green);
    EXPECT_EQ(bands.size(), 28u) << "one line for each item";
    EXPECT_EQ(gaps_after(bands), (std::vector<int>{5, 9, 17, 23, 26}));
    EXPECT_EQ(bands, text_bands(on_linux, 50, 36, 224, 599, green));
  }
  {
    SCOPED_TRACE("ostiv23: F1");
    const auto [on_windows, on_linux] = shots("ostiv23", linux_programs[1], "F1 wait:1500");
    // The help area, clear of the readouts and the labels at the bottom right.
    const auto bands = text_bands(on_windows, 90, 90, 900, 430, kWhite);
    const auto expected = text_bands(on_linux, 90, 90, 900, 430, kWhite);
    ASSERT_EQ(bands.size(), 17u) << "the heading, an empty line and 16 lines of keys";
    ASSERT_EQ(expected.size(), bands.size());
    EXPECT_EQ(gaps_after(bands), std::vector<int>{1});
    // GDI and FreeType may round the ascent of the same face apart by one pixel.
    EXPECT_LE(std::abs(bands[0].top - expected[0].top), 1) << bands[0] << " vs " << expected[0];
    EXPECT_EQ(bands[0].left, expected[0].left);
    for (std::size_t i = 1; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].top - bands[0].top, expected[i].top - expected[0].top) << "line " << i;
      EXPECT_EQ(bands[i].left, expected[i].left) << "line " << i;
    }
  }
}

// The background at the middle of the screen is a pure shade of one component strictly between
// 0 and 255: a sweep step, not a preset.
Probe mid_ramp(int component) {
  return [component](const Frame& s) -> std::string {
    const Color c = s.at(512, 384);
    const int shift = 8 * component;  // red in the low byte
    const Color value = (c >> shift) & 0xFF;
    if (value > 0 && value < 255 && (c & ~(0xFFu << shift)) == 0) return {};
    return "background " + e2e::describe_color(c) + " is no sweep step of component " +
           std::to_string(component);
  };
}

TEST_F(WineTest, CompactEditionStartScreenSweepAndEsc) {
  launch("ostiv");
  if (!started()) return;

  expect_screen("start",
                {pixel_is(0, 100, kRed), pixel_is(500, 0, kRed), pixel_is(5, 5, kRed),
                 pixel_is(1, 1, kBlack), pixel_is(512, 384, kBlack), text_in(10, 10, 93, 17, kRed),
                 // The colour readout in the default face, MS Sans Serif.
                 text_in(651, 585, 148, 13, kWhite)},
                120s);
  if (HasFailure()) return;

  press("Right");
  expect_screen("Right", {pixel_is(1, 300, kRed), pixel_is(0, 300, kBlack)});
  // A: the blocking sweep runs red up and down, then green; keys still reach the program
  // between its steps, so Esc ends it midway.
  press("a");
  expect_screen("A", {mid_ramp(0)});
  expect_screen("A, later", {mid_ramp(1)}, 40s);
  expect_esc_ends();
}

// Right after launch, where Wine's DwmFlush returns at once, the first sweep is already paced
// by the frame clock: no two of its frames come within half a period of each other, and no step
// is replaced before the display could show it.
TEST_F(WineTest, CompactEditionFirstSweepIsPacedFromLaunch) {
  launch("ostiv", {"--frame-stats"});
  if (!started()) return;
  expect_screen("start", {pixel_is(512, 384, kBlack), text_in(10, 10, 93, 17, kRed)}, 120s);
  if (HasFailure()) return;
  press("9");
  press("a");
  expect_screen("9 A, the red ramp done", {mid_ramp(1)}, 40s);
  expect_esc_ends();
  const std::string report = app_err();
  auto figure = [&](const std::string& name) -> double {
    const auto at = report.find("\n" + name + ": ");
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + name.size() + 3);
  };
  // The red ramp at step 9 is 29 steps up and 29 down.
  EXPECT_GE(figure("animation frames timed"), 58) << report;
  EXPECT_GE(figure("frame interval min"), 1000.0 / 60 / 2) << report;
  EXPECT_EQ(figure("steps never shown"), 0) << report;
  EXPECT_EQ(figure("frames not shown"), 0) << report;
}
