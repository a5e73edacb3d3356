// The programs on sway 1.7 headless: the first screen pixel for pixel at integer and fractional
// output scales (logical sizes whole or not), a second output and an output unplugged (sway
// inside sway), keys from a virtual keyboard by their keysyms, held-key repeat, and many
// start/keys/Esc runs without a crash.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>
#include <utility>

#include "control_client.h"
#include "fixture.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
const e2e::ExitStatus kSuccess{true, 0};

std::string mode(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// wtype makes a new virtual keyboard each time and types at once; the program's keyboard for it
// comes a moment later, so each typing starts after a short pause.
std::vector<std::string> typed(std::vector<std::string> args) {
  args.insert(args.begin(), {"-s", "300"});
  return args;
}

struct ScaleCase {
  const char* name;
  const char* program;
  int width;
  int height;
  const char* scale;
  friend void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }
};

class SwayScale : public WaylandTest, public testing::WithParamInterface<ScaleCase> {};

// The window's pixels are the output's device pixels, unscaled: what the output shows is the
// snapshot at the output's mode, and nothing is printed.
TEST_P(SwayScale, FirstScreenIsTheSnapshotAtTheOutputsMode) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  const ScaleCase& c = GetParam();
  start_sway(
      1, {"output HEADLESS-1 mode " + mode(c.width, c.height) + " position 0 0 scale " + c.scale});
  start(c.program);
  EXPECT_TRUE(shows(0, snapshot(c.program, c.width, c.height), "first-screen"));
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
  EXPECT_EQ(app().err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scales, SwayScale,
    testing::Values(ScaleCase{"Full_1", "ostiv23", 1024, 768, "1"},
                    ScaleCase{"Full_1_25", "ostiv23", 1280, 800, "1.25"},
                    // 800x533.33 logical: not whole
                    ScaleCase{"Full_1_5_NotWhole", "ostiv23", 1200, 800, "1.5"},
                    ScaleCase{"Full_1_75_NotWhole", "ostiv23", 1400, 900, "1.75"},
                    ScaleCase{"Full_2", "ostiv23", 1600, 1200, "2"},
                    ScaleCase{"Compact_1_5_NotWhole", "ostiv", 1200, 800, "1.5"}),
    [](const auto& info) { return std::string(info.param.name); });

class Sway : public WaylandTest {};

// The output's scale and then its mode change while the program runs: each time the window's
// pixels are the output's device pixels again, with the screen laid out for the new size.
TEST_F(Sway, ScaleAndModeChangedWhileRunning) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1200x800 position 0 0 scale 1.5"});
  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1200, 800), "at-1.5"));
  ASSERT_EQ(sway.message({"output", "HEADLESS-1", "scale", "2"}).status, kSuccess);
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1200, 800), "at-2"));
  ASSERT_EQ(sway.message({"output", "HEADLESS-1", "mode", "1024x768", "scale", "1.25"}).status,
            kSuccess);
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1024, 768), "at-1024x768-1.25"));
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
  // One line for each change, with the output's new mode in device pixels.
  EXPECT_EQ(app().err(),
            "ostiv23: display 0 (HEADLESS-1) is now 1200x800 at 60 Hz, scale 2\n"
            "ostiv23: display 0 (HEADLESS-1) is now 1024x768 at 60 Hz, scale 1.25\n");
}

// --list-displays names both outputs with their device-pixel modes and scales, and --display 1
// covers the second output alone.
TEST_F(Sway, SecondOutputWithDisplayOne) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  start_sway(2, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1",
                 "output HEADLESS-2 mode 1200x800 position 1024 0 scale 1.5"});
  const auto listing =
      e2e::run(session().client({session().program("ostiv23"), "--list-displays"}), 20s);
  EXPECT_EQ(listing.status, kSuccess) << listing.err;
  EXPECT_NE(listing.out.find("0  HEADLESS-1  1024x768  60 Hz  scale 1"), std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("1  HEADLESS-2  1200x800  60 Hz  scale 1.5"), std::string::npos)
      << listing.out;
  start("ostiv23", {"--display", "1"});
  EXPECT_TRUE(shows(1, snapshot("ostiv23", 1200, 800), "second-output"));
  // The first output shows sway's own background alone, all one colour, not black.
  const runtime::Frame first = capture(0);
  ASSERT_EQ(first.width(), 1024);
  const runtime::Color background = first.at(0, 0);
  EXPECT_NE(background, 0);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 100}, {512, 384}, {1023, 767}}) {
    EXPECT_EQ(first.at(x, y), background) << x << "," << y;
  }
}

// A real unplug: sway inside sway, whose two outputs are windows of the outer one. Closing the
// window of WL-2 destroys that output: the program covering it ends with status 1 and one line,
// and WL-1 shows sway's background, never the program.
TEST_F(Sway, OutputUnpluggedEndsTheRunAndLeavesTheOtherOutputAlone) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  // The outputs' windows tile the host's output without borders: 800x800 each, once placed.
  auto& host = start_sway(
      1, {"output HEADLESS-1 mode 1600x800 position 0 0 scale 1", "default_border none"});
  start_nested_sway(2, {});
  std::string listing;
  const bool placed = e2e::wait_until(
      [&] {
        listing =
            e2e::run(session().client({session().program("ostiv23"), "--list-displays"}), 20s).out;
        return listing.find("0  WL-1  800x800") != std::string::npos &&
               listing.find("1  WL-2  800x800") != std::string::npos;
      },
      20s);
  ASSERT_TRUE(placed) << listing;

  start("ostiv23", {"--display", "1"});
  ASSERT_TRUE(shows(1, snapshot("ostiv23", 800, 800), "on-wl-2"));
  const runtime::Frame first = capture(0);
  ASSERT_EQ(host.message({"[title=\"wlroots - WL-2\"]", "kill"}).status, kSuccess);
  EXPECT_EQ(app().wait(20s), (e2e::ExitStatus{true, 1})) << app().err();
  EXPECT_EQ(app().err(), "ostiv23: display 1 (WL-2) went away; the test ends\n");
  // WL-1, which the host widens into the room WL-2 left, shows sway's background alone.
  const runtime::Color background = first.at(0, 0);
  EXPECT_NE(background, 0);
  runtime::Frame widened(1600, 800);
  widened.fill(widened.bounds(), runtime::to_pixel(background));
  EXPECT_TRUE(shows(0, widened, "wl-1-background"));
}

// wtype types through a keymap of its own whose keycodes stand anywhere: keys are read by their
// keysyms. Letters pick colours, a main-keyboard digit sets the step, the keypad's does not.
TEST_F(Sway, KeysFromAVirtualKeyboardActByTheirKeysyms) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1024, 768), "first-screen"));
  ASSERT_TRUE(sway.type(typed({"Eu3x"})));
  ASSERT_TRUE(sway.type(typed({"-k", "KP_5", "x", "-k", "Right", "-k", "Right"})));
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1024, 768, "E U 3 X Num5 X Right Right"), "keys"));
  ASSERT_TRUE(sway.type(typed({"-k", "Escape"})));
  EXPECT_EQ(app().wait(10s), kSuccess) << app().err();
}

// The column of the crosshair's vertical line on the black start screen: the one lit pixel of a
// row below the readouts (the crosshair starts in the top left corner).
int crosshair_column(const runtime::Frame& f) {
  constexpr int kRow = 100;
  if (f.height() <= kRow) return -1;
  for (int x = 0; x < f.width(); ++x) {
    if (f.at(x, kRow) != 0) return x;
  }
  return -1;
}

// A held arrow repeats at the compositor's rate after its delay (sway's default 25 a second
// after 600 ms) and stops when released.
TEST_F(Sway, HeldArrowRepeatsAtTheCompositorsRateAndStopsOnRelease) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1024, 768), "first-screen"));
  const int before = crosshair_column(capture(0));
  ASSERT_GE(before, 0);
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(sway.type(typed({"-P", "Right", "-s", "1500", "-p", "Right"})));
  const auto held = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed);
  // Until the line holds still on the output: a busy machine may leave the program a moment
  // behind the keyboard's events.
  int after = crosshair_column(capture(0));
  e2e::wait_until(
      [&] {
        std::this_thread::sleep_for(300ms);
        const int now = crosshair_column(capture(0));
        return std::exchange(after, now) == now;
      },
      10s, 0ms);
  const int moved = after - before;
  // One press and its repeats: some, and never more than the rate allows over the whole hold.
  EXPECT_GT(moved, 1) << "the held key did not repeat";
  EXPECT_LE(moved, 1 + static_cast<int>(held.count() * 25) + 1);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(crosshair_column(capture(0)), after) << "the key went on repeating after release";
}

// Keys held while the window gains the keyboard, and a virtual keyboard coming and going with
// every use: each run starts, takes keys and ends on Esc with status 0.
TEST_F(Sway, ManyStartKeysEscRunsFromAVirtualKeyboard) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    const char* program = run % 2 == 0 ? "ostiv23" : "ostiv";
    // Every other run, a key is already held when the window appears.
    std::unique_ptr<e2e::Process> holding;
    if (run % 4 < 2) {
      holding = std::make_unique<e2e::Process>(
          session().client({"wtype", "-P", "Right", "-s", "700", "-p", "Right"}));
    }
    start(program);
    ASSERT_TRUE(sway.type(typed({"qwe", "-k", "Right", "-k", "Down"}))) << "run " << run;
    ASSERT_TRUE(sway.type(typed({"-k", "Escape"}))) << "run " << run;
    const auto status = app().wait(10s);
    ASSERT_EQ(status, kSuccess) << "run " << run << " of " << program << ": " << app().err();
    if (holding) holding->wait(10s);
  }
}

// On sway the report comes from the runtime's own timing of presents paced by frame callbacks
// (sway 1.7's headless outputs answer no presentation feedback): a ramp's frames are timed.
TEST_F(Sway, FrameStatsOfARamp) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  start("ostiv23", {"--frame-stats"});
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1024, 768), "first-screen"));
  ASSERT_TRUE(sway.type(typed({"a"})));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(sway.type(typed({"-k", "Escape"})));
  ASSERT_EQ(app().wait(10s), kSuccess);
  const std::string report = app().err();
  EXPECT_NE(report.find("refresh rate: 60.00 Hz"), std::string::npos) << report;
  EXPECT_EQ(report.find("animation frames timed: 0\n"), std::string::npos) << report;
}

// Each present waits for the compositor's frame callback of the one before, as a swap with vsync
// waits for the refresh. A window on a workspace out of sight gets no frame callbacks, so there
// a ramp whose presents wait presents one frame each time the wait gives up (100 ms), where
// presents that did not wait would go on at the refresh, 60 a second. Counted in the frames the
// program presented over two seconds out of sight: a busy machine only makes them fewer.
TEST_F(Sway, RampPresentsWaitForTheFrameCallback) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  e2e::Process program(o);
  e2e::ControlClient rig(program);
  ASSERT_EQ(rig.send("keys A"), "ok");
  const auto frame_of = [](const std::string& shown) {
    const auto at = shown.find(" frame=");
    return at == std::string::npos ? -1L : std::stol(shown.substr(at + 7));
  };
  const long before = frame_of(rig.send("shown"));
  ASSERT_GE(before, 0);
  ASSERT_EQ(sway.message({"workspace", "2"}).status, kSuccess);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(sway.message({"workspace", "1"}).status, kSuccess);
  const long after = frame_of(rig.send("shown"));
  // Waiting: about 20, and a few more around the switches; not waiting: about 120.
  EXPECT_LT(after - before, 60) << "frames presented out of sight";
  EXPECT_GT(after - before, 0) << "the ramp stopped out of sight";
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(program.wait(10s), kSuccess) << program.err();
}

}  // namespace
}  // namespace wayland_e2e
