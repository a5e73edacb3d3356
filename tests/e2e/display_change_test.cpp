// ostiv23 on real X servers whose display changes while it runs: Xephyr's screen resized with
// `xrandr -s` and rotated with `xrandr -o`, and the second output of Xorg's dummy driver switched
// to smaller and larger modes and then off. The screen is read back after each change: the window
// covers the new mode to its far edges, the state kept, one line said per change, and the run ends
// with status 1 when the output goes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "control_client.h"
#include "fixture.h"
#include "support/colours.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using e2e::ExitStatus;
using runtime::Color;
using runtime::Frame;
using runtime::Rect;
using runtime::RGB;
using namespace std::chrono_literals;

constexpr e2e::Tool kXephyr{"Xephyr", "xserver-xephyr"};
constexpr e2e::Tool kXrandr{"xrandr", "x11-xserver-utils"};

// A nested server's modes give no refresh rate: the frame clock runs at its default.
const std::string kUnknown = "refresh rate unknown, paced at 60 Hz";

// The labels' boxes in window pixels (readouts and version), which the check leaves out.
const std::vector<Rect> kLabels = {{0, 0, 90, 50}, {590, 530, 240, 70}};

// "" when the window at `area` of the screen shows the crosshair at (cx, cy) of the window, its
// lines red to the window's far edges, and `background` on every other pixel but the labels';
// else the first pixel that does not.
std::string covered(const Frame& screen, const Rect& area, int cx, int cy, Color background) {
  if (screen.width() < area.x + area.w || screen.height() < area.y + area.h) {
    return "the screen is " + std::to_string(screen.width()) + "x" +
           std::to_string(screen.height());
  }
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) {
      const bool line = x == cx || y == cy;
      const bool label = std::any_of(kLabels.begin(), kLabels.end(),
                                     [&](const Rect& r) { return r.contains(x, y); });
      if (!line && label) continue;
      const Color want = line ? kRed : background;
      const Color got = screen.at(area.x + x, area.y + y);
      if (got != want) {
        return "window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               e2e::describe_color(got) + ", not " + e2e::describe_color(want);
      }
    }
  }
  return "";
}

testing::AssertionResult eventually_covers(App& app, const Rect& area, int cx, int cy,
                                           Color background, const std::string& what) {
  std::string last;
  auto result = app.eventually(
      [&](const Frame& f) {
        last = covered(f, area, cx, cy, background);
        return last.empty();
      },
      what, 15s);
  if (!result) return result << "\n" << last << "\nstderr:\n" << app.err();
  return result;
}

e2e::AppOptions with_args(std::vector<std::string> args) {
  e2e::AppOptions o;
  o.args = std::move(args);
  return o;
}

void xrandr(const std::string& display, const std::vector<std::string>& args) {
  e2e::ProcessOptions p;
  p.argv = {"xrandr"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.set_env = {{"DISPLAY", display}};
  const auto r = e2e::run(std::move(p), 30s);
  ASSERT_EQ(r.status, (ExitStatus{true, 0})) << "xrandr failed: " << r.err;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

class DisplayChangeE2e : public testing::Test {
 protected:
  void need(std::initializer_list<e2e::Tool> tools) {
    std::string absent = e2e::missing_tools(tools);
    if (!absent.empty()) {
      if (e2e::in_ci()) FAIL() << absent;
      GTEST_SKIP() << absent;
    }
  }
};

// Xephyr inside an Xvfb: its one screen grows, shrinks and turns under the running program.
TEST_F(DisplayChangeE2e, XephyrScreenResizedAndRotatedWithXrandr) {
  need({e2e::kXvfb, e2e::kXdotool, kXephyr, kXrandr});
  if (testing::Test::IsSkipped() || testing::Test::HasFailure()) return;
  const e2e::Xvfb host(1700, 1300);
  const e2e::XServer xephyr(
      {"Xephyr", "-resizeable", "-screen", "1024x768", "-nolisten", "tcp", "-ac", "-noreset"},
      {{"DISPLAY", host.display()}});
  App app(xephyr.display(), e2e::program_path("ostiv23"), with_args({"--frame-stats"}));
  ASSERT_TRUE(app.wait_ready([](const Frame& f) {
    return covered(f, {0, 0, 1024, 768}, 0, 0, kBlack).empty();
  }));
  app.keys({"w", "Right", "Right", "Right"});  // green; the crosshair at x = 3
  ASSERT_TRUE(eventually_covers(app, {0, 0, 1024, 768}, 3, 0, kGreen, "green, crosshair at 3"));

  xrandr(xephyr.display(), {"-s", "1600x1200"});
  ASSERT_TRUE(eventually_covers(app, {0, 0, 1600, 1200}, 3, 0, kGreen, "1600x1200 covered"));
  app.key("Right");  // keys still work, and the step is kept
  ASSERT_TRUE(eventually_covers(app, {0, 0, 1600, 1200}, 4, 0, kGreen, "crosshair at 4"));
  xrandr(xephyr.display(), {"-s", "800x600"});
  ASSERT_TRUE(eventually_covers(app, {0, 0, 800, 600}, 4, 0, kGreen, "800x600 covered"));
  // Rotated a quarter turn: the screen is 600 wide and 800 high, and back.
  xrandr(xephyr.display(), {"-o", "left"});
  ASSERT_TRUE(eventually_covers(app, {0, 0, 600, 800}, 4, 0, kGreen, "rotated, 600x800 covered"));
  xrandr(xephyr.display(), {"-o", "normal"});
  ASSERT_TRUE(eventually_covers(app, {0, 0, 800, 600}, 4, 0, kGreen, "800x600 again"));
  // Turned half way and mirrored: the size stays, the panel shows another picture, and each is
  // told. The screen read back is the desktop, which the window still covers.
  for (const char* turn : {"inverted", "normal"}) {
    xrandr(xephyr.display(), {"-o", turn});
    ASSERT_TRUE(eventually_covers(app, {0, 0, 800, 600}, 4, 0, kGreen, turn));
  }
  for (const char* mirror : {"-x", "-y"}) {
    xrandr(xephyr.display(), {mirror});
    ASSERT_TRUE(eventually_covers(app, {0, 0, 800, 600}, 4, 0, kGreen, mirror));
  }

  app.key("Escape");
  ASSERT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(
      lines_with(app.err(), " is now "),
      (std::vector<std::string>{
          "ostiv23: display 0 (default) is now 1600x1200, " + kUnknown,
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown,
          "ostiv23: display 0 (default) is now 600x800, " + kUnknown +
              ", rotated 90 degrees counterclockwise",
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown,
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown + ", rotated 180 degrees",
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown,
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown + ", mirrored left to right",
          "ostiv23: display 0 (default) is now 800x600, " + kUnknown + ", mirrored top to bottom"}))
      << app.err();
  // The report names the unknown rate as the lines do, and the clock that paced.
  EXPECT_EQ(lines_with(app.err(), "refresh rate:"),
            std::vector<std::string>{"refresh rate: unknown, paced at 60 Hz"})
      << app.err();
}

// Xorg's dummy driver: --display 1 covers the second output; its mode switched smaller, larger
// and to another refresh rate alone; then it is switched off. (This server has no input devices and
// refuses rotation: those are tried elsewhere.)
TEST_F(DisplayChangeE2e, XorgDummySecondOutputChangesModeAndGoesAway) {
  if (const std::string absent = e2e::XorgDummy::missing(); !absent.empty()) {
    if (e2e::in_ci()) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  const e2e::XorgDummy xorg;
  const std::string& d = xorg.display();

  // The new output reaches every client a moment after xrandr returns: the program is started
  // once it lists both.
  std::string listing;
  const bool both = e2e::wait_until(
      [&] {
        listing = e2e::run({.argv = {e2e::program_path("ostiv23"), "--list-displays"},
                            .set_env = {{"DISPLAY", d}}},
                           30s)
                      .out;
        return listing.find("\n1  DUMMY1  1024x768  60 Hz  scale 1") != std::string::npos;
      },
      20s, 200ms);
  ASSERT_TRUE(both) << listing;
  // The README shows this very listing as its example: it must be what the program prints.
  {
    std::ifstream readme(OSTIV_README);
    const std::string text((std::istreambuf_iterator<char>(readme)), {});
    EXPECT_NE(text.find("```\n" + listing + "```\n"), std::string::npos)
        << "the README's example listing is not what the program prints:\n"
        << listing;
  }
  App app(d, e2e::program_path("ostiv23"), with_args({"--display", "1", "--frame-stats"}));
  ASSERT_TRUE(app.wait_ready([](const Frame& f) {
    return covered(f, {1280, 0, 1024, 768}, 0, 0, kBlack).empty();
  })) << app.err();

  struct Step {
    const char* mode;
    const char* rate;
    int w, h;
    const char* line;
  };
  const Step steps[] = {
      {"800x600", "60.32", 800, 600, "ostiv23: display 1 (DUMMY1) is now 800x600 at 60.32 Hz"},
      {"1600x1200", "60", 1600, 1200, "ostiv23: display 1 (DUMMY1) is now 1600x1200 at 60 Hz"},
      // The refresh rate alone.
      {"1600x1200", "75", 1600, 1200, "ostiv23: display 1 (DUMMY1) is now 1600x1200 at 75 Hz"},
  };
  std::vector<std::string> said;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    xrandr(d, {"--output", "DUMMY1", "--mode", s.mode, "--rate", s.rate});
    ASSERT_TRUE(eventually_covers(app, {1280, 0, s.w, s.h}, 0, 0, kBlack,
                                  std::string(s.mode) + " covered"));
    said.emplace_back(s.line);
  }
  // The first output's mode changes and the second moves with it: placed anew, nothing said.
  xrandr(d, {"--output", "DUMMY0", "--mode", "1024x768", "--output", "DUMMY1", "--right-of",
             "DUMMY0"});
  ASSERT_TRUE(eventually_covers(app, {1024, 0, 1600, 1200}, 0, 0, kBlack, "moved to x = 1024"));

  xrandr(d, {"--output", "DUMMY1", "--off"});
  const auto status = app.wait_exit(20s);
  EXPECT_EQ(status, (ExitStatus{true, 1})) << app.err();
  EXPECT_EQ(lines_with(app.err(), " is now "), said) << app.err();
  EXPECT_EQ(lines_with(app.err(), "went away"),
            std::vector<std::string>{"ostiv23: display 1 (DUMMY1) went away; the test ends"})
      << app.err();
  // The frame clock and its report follow the last refresh rate.
  EXPECT_EQ(lines_with(app.err(), "refresh rate:"),
            std::vector<std::string>{"refresh rate: 75.00 Hz (display)"})
      << app.err();
}

// Xorg's dummy driver, its first output switched 60 -> 85 -> 60 Hz while the ramp runs: after each
// change the frame clock runs at the new rate, as the program's state says, and it is the clock
// that paces, never presents seen to wait: this server has no vertical blank, so any wait there
// is SDL's emulation, whole milliseconds at the rate of the start (16 ms after a change to 85 Hz).
TEST_F(DisplayChangeE2e, XorgDummyRefreshChangesMoveTheFrameClock) {
  if (const std::string absent = e2e::XorgDummy::missing(); !absent.empty()) {
    if (e2e::in_ci()) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  const e2e::XorgDummy xorg;
  const std::string& d = xorg.display();
  xrandr(d, {"--output", "DUMMY1", "--off", "--output", "DUMMY0", "--mode", "1600x1200", "--rate",
             "60"});
  e2e::AppOptions options = with_args({"--control", "--frame-stats"});
  options.stdin_pipe = true;
  App app(d, e2e::program_path("ostiv23"), options);
  e2e::ControlClient control(app.process());
  const auto clock_at = [](const char* hz) {
    return std::string("\"frame_clock\":{\"hz\":") + hz +
           ",\"refresh\":\"display\",\"paced_by\":\"clock\"}";
  };
  std::string state;
  const auto state_shows = [&](const std::string& part) {
    return e2e::wait_until(
        [&] {
          state = control.send("state");
          return state.find(part) != std::string::npos;
        },
        20s, 50ms);
  };
  ASSERT_TRUE(state_shows("\"window\":{\"width\":1600,\"height\":1200,")) << state << app.err();
  ASSERT_NE(state.find(clock_at("60")), std::string::npos) << state;
  ASSERT_EQ(control.send("keys A"), "ok");
  // The frame number the program reports, from `shown`.
  const auto frame_now = [&] {
    const std::string answer = control.send("shown");
    const std::size_t at = answer.find("frame=");
    return at == std::string::npos ? -1L : std::stol(answer.substr(at + 6));
  };
  for (const char* rate : {"85", "60"}) {
    SCOPED_TRACE(rate);
    xrandr(d, {"--output", "DUMMY0", "--mode", "1600x1200", "--rate", rate});
    EXPECT_TRUE(state_shows(clock_at(rate))) << state << app.err();
    // Presents that waited would be trusted after a few frames; many frames later the clock
    // still paces.
    const long changed_at = frame_now();
    ASSERT_GE(changed_at, 0);
    ASSERT_TRUE(e2e::wait_until([&] { return frame_now() >= changed_at + 40; }, 20s, 20ms));
    state = control.send("state");
    EXPECT_NE(state.find(clock_at(rate)), std::string::npos) << state;
    EXPECT_NE(state.find("\"ramp\":{\"running\":true"), std::string::npos) << state;
  }
  ASSERT_EQ(control.send("quit"), "ok");
  ASSERT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(lines_with(app.err(), " is now "),
            (std::vector<std::string>{"ostiv23: display 0 (DUMMY0) is now 1600x1200 at 85 Hz",
                                      "ostiv23: display 0 (DUMMY0) is now 1600x1200 at 60 Hz"}))
      << app.err();
  EXPECT_EQ(lines_with(app.err(), "paced by the display"),
            std::vector<std::string>{"frames paced by the display: 0"})
      << app.err();
}

}  // namespace
