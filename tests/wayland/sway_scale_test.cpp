// What the programs show on sway 1.7 headless where the compositor cannot put one window pixel on
// every device pixel: logical sizes cut short (1366x768 at 1.25 is 1092x614, so a full-screen
// window covers 1365 columns), and outputs that overlap at different scales. The panel is read
// back unresampled and compared with the snapshot, and the one warning is checked word for word;
// then the state, the snapshot answer, the listing and the window's app_id.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "control_client.h"
#include "fixture.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
const e2e::ExitStatus kSuccess{true, 0};

std::string mode(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The panel as it should read: the snapshot the window's pixels are, one to one in the top left,
// and sway's black beyond the window where it does not reach.
runtime::Frame on_panel(const runtime::Frame& window, int width, int height) {
  runtime::Frame panel(width, height);
  panel.fill(panel.bounds(), runtime::to_pixel(runtime::RGB(0, 0, 0)));
  for (int y = 0; y < window.height(); ++y) {
    for (int x = 0; x < window.width(); ++x) panel.put(x, y, runtime::to_pixel(window.at(x, y)));
  }
  return panel;
}

struct CutCase {
  const char* name;
  const char* program;
  int width;
  int height;
  const char* scale;
  const char* keys;  // typed once the first screen shows, as wtype and --keys name them
  const char* snapshot_keys;
  int cover_width;  // what a window of the cut logical size covers
  int cover_height;
  const char* warning;
  friend void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }
};

class SwayCutLogicalSize : public WaylandTest, public testing::WithParamInterface<CutCase> {};

// The window's pixels stay one to one on what the window covers, and one line says which device
// pixels it cannot reach.
TEST_P(SwayCutLogicalSize, WindowIsOneToOneAndTheWarningNamesWhatIsUncovered) {
  const CutCase& c = GetParam();
  if (*c.keys != '\0') {
    WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv, kWtype);
  } else {
    WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  }
  auto& sway = start_sway(
      1, {"output HEADLESS-1 mode " + mode(c.width, c.height) + " position 0 0 scale " + c.scale});
  start(c.program);
  ASSERT_TRUE(shows(0,
                    on_panel(snapshot(c.program, c.cover_width, c.cover_height), c.width, c.height),
                    "first-screen"));
  if (*c.keys != '\0') {
    ASSERT_TRUE(sway.type({"-s", "300", c.keys}));
    EXPECT_TRUE(shows(0,
                      on_panel(snapshot(c.program, c.cover_width, c.cover_height, c.snapshot_keys),
                               c.width, c.height),
                      "after-keys"));
  }
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
  EXPECT_EQ(app().err(), c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwayCutLogicalSize,
    testing::Values(
        CutCase{"Full_1366x768_1_25", "ostiv23", 1366, 768, "1.25", "", "", 1365, 768,
                "ostiv23: warning: the display has 1366x768 device pixels but the window covers "
                "1365x768 (logical size 1092x614 at scale 1.25): column 1365 is left uncovered\n"},
        // The grid shows any column dropped or doubled.
        CutCase{"Full_2560x1600_1_75_Grid", "ostiv23", 2560, 1600, "1.75", "p", "P", 2559, 1600,
                "ostiv23: warning: the display has 2560x1600 device pixels but the window covers "
                "2559x1600 (logical size 1462x914 at scale 1.75): column 2559 is left uncovered\n"},
        CutCase{"Compact_1024x768_3", "ostiv", 1024, 768, "3", "", "", 1023, 768,
                "ostiv: warning: the display has 1024x768 device pixels but the window covers "
                "1023x768 (logical size 341x256 at scale 3): column 1023 is left uncovered\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class SwayScaleReport : public WaylandTest {};

// A change to a scale whose logical size is cut, and back: the change line with the scale as set,
// then the warning once the window is resized, one to one on what it covers; nothing more once
// it covers the whole output again.
TEST_F(SwayScaleReport, ScaleChangedToACutLogicalSizeAndBack) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1366x768 position 0 0 scale 1"});
  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1366, 768), "at-1"));
  ASSERT_EQ(sway.message({"output", "HEADLESS-1", "scale", "1.25"}).status, kSuccess);
  EXPECT_TRUE(shows(0, on_panel(snapshot("ostiv23", 1365, 768), 1366, 768), "at-1.25"));
  ASSERT_EQ(sway.message({"output", "HEADLESS-1", "scale", "2"}).status, kSuccess);
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1366, 768), "at-2"));
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
  EXPECT_EQ(app().err(),
            "ostiv23: display 0 (HEADLESS-1) is now 1366x768 at 60 Hz, scale 1.25\n"
            "ostiv23: warning: the display has 1366x768 device pixels but the window covers "
            "1365x768 (logical size 1092x614 at scale 1.25): column 1365 is left uncovered\n"
            "ostiv23: display 0 (HEADLESS-1) is now 1366x768 at 60 Hz, scale 2\n");
}

// A rig learns it too: the listing says the logical size is cut and what a window covers,
// `state` gives the size shown and that it is not one to one, and a control snapshot, the
// window's frame, says it is not the screen.
TEST_F(SwayScaleReport, ListingStateAndSnapshotSayWhatTheCutLogicalSizeShows) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  start_sway(2, {"output HEADLESS-1 mode 1366x768 position 0 0 scale 1.25",
                 "output HEADLESS-2 mode 1200x800 position 1366 0 scale 1.5"});
  const auto listing =
      e2e::run(session().client({session().program("ostiv23"), "--list-displays"}), 20s);
  EXPECT_EQ(listing.status, kSuccess) << listing.err;
  // Each line as it starts; sway's description follows.
  for (const char* line :
       {"0  HEADLESS-1  1366x768  60 Hz  scale 1.25  (logical 1092x614, truncated from "
        "1092.8x614.4: a full-screen window covers 1365x768)  \"",
        "\n1  HEADLESS-2  1200x800  60 Hz  scale 1.5  (logical 800x533, truncated from "
        "800x533.33: a full-screen window covers 1200x800)  \""}) {
    EXPECT_NE(listing.out.find(line), std::string::npos) << listing.out;
  }

  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  e2e::Process program(o);
  e2e::ControlClient control(program);
  const std::string state = control.send("state");
  EXPECT_NE(state.find("\"window\":{\"width\":1365,\"height\":768,\"full_screen\":true},"
                       "\"display\":0,"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find(",\"shown\":{\"width\":1365,\"height\":768,\"display_width\":1366,"
                       "\"display_height\":768,\"scaled\":false,\"one_to_one\":false},"),
            std::string::npos)
      << state;
  const std::string png = (session().socket_path().parent_path() / "frame.png").string();
  EXPECT_EQ(control.send("snapshot " + png),
            "ok " + png +
                ", not the screen: the display has 1366x768 device pixels but the window covers "
                "1365x768 (logical size 1092x614 at scale 1.25): column 1365 is left uncovered");
  EXPECT_EQ(control.send("quit"), "ok");
  EXPECT_EQ(program.wait(10s), kSuccess);
}

// sway mirrors by putting outputs at the same place: the window, full screen on the first at
// scale 2, enters both. It keeps the scale of its own output, pixel for pixel there, and one
// line names the other, where its pixels are scaled.
TEST_F(SwayScaleReport, MirroredOutputsKeepTheScaleOfTheFullScreenOutput) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  start_sway(2, {"output HEADLESS-1 mode 1920x1080 position 0 0 scale 2",
                 "output HEADLESS-2 mode 1024x768 position 0 0 scale 1"});
  start("ostiv23", {"--display", "0"});
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1920, 1080), "mirrored-first-output"));
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
  EXPECT_EQ(app().err(),
            "ostiv23: warning: the window also shows on display 1 (HEADLESS-2) at scale 1, where "
            "its pixels are scaled: they are one to one only on the display it is full screen "
            "on, at scale 2\n");
}

// Desktops match a window to its launcher and icon by the desktop entry's id.
TEST_F(SwayScaleReport, AppIdIsTheDesktopEntrysId) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1"});
  for (const std::string program : {"ostiv23", "ostiv"}) {
    start(program);
    ASSERT_TRUE(shows(0, snapshot(program, 1024, 768), program));
    const auto tree = sway.message({"-t", "get_tree"});
    EXPECT_NE(tree.out.find("\"app_id\": \"org.ostiv." + program + "\""), std::string::npos)
        << tree.out.substr(0, 4000);
    app().signal(SIGTERM);
    EXPECT_EQ(app().wait(10s), kSuccess);
  }
}

}  // namespace
}  // namespace wayland_e2e
