// The window's hold on its output on sway: full screen refused by a rule, given back and taken
// away, each told in one line with the panel covered again when it comes back; a close request
// from the compositor ends the run with 0, the compositor killed under it with 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "control_client.h"
#include "fixture.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
const e2e::ExitStatus kSuccess{true, 0};

// Both editions' windows, by their app_id before and after it became their desktop file's id.
const std::string kOurWindows = R"([app_id="^(ostiv|org\.ostiv\.ostiv(23)?)$"])";

// Waits until the program's stderr holds `text`.
testing::AssertionResult says(e2e::Process& app, const std::string& text) {
  if (e2e::wait_until([&] { return app.err().find(text) != std::string::npos; }, 20s)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no line \"" << text << "\"; stderr:\n" << app.err();
}

class SwayWindow : public WaylandTest {};

// A rule refuses full screen: one line with the window's size, and `state` says so. Given full
// screen by the user's command, the output shows the program pixel for pixel; taken away again,
// one more line.
TEST_F(SwayWindow, FullScreenRefusedByARuleGivenBackAndTakenAway) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  // Borders of 3 pixels and no title bar: the tiled window's size does not hang on a font.
  auto& sway = start_sway(
      1, {"output HEADLESS-1 mode 1200x800 position 0 0 scale 1", "default_border pixel 3",
          "for_window " + kOurWindows + " fullscreen disable"});
  e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--control"});
  o.stdin_pipe = true;
  e2e::Process app(o);
  e2e::ControlClient rig(app);
  const std::string refused =
      "ostiv23: display 0 (HEADLESS-1) is not covered: full screen was refused (window 1194x794, "
      "display 1200x800)\n";
  ASSERT_TRUE(says(app, refused));
  std::string state = rig.send("state");
  EXPECT_NE(state.find("\"window\":{\"width\":1194,\"height\":794,\"full_screen\":false}"),
            std::string::npos)
      << state;
  ASSERT_EQ(sway.message({kOurWindows, "fullscreen", "enable"}).status, kSuccess);
  const std::string back =
      "ostiv23: display 0 (HEADLESS-1) is covered again: full screen, 1200x800\n";
  EXPECT_TRUE(says(app, back));
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1200, 800), "full-screen-given-back"));
  state = rig.send("state");
  EXPECT_NE(state.find("\"window\":{\"width\":1200,\"height\":800,\"full_screen\":true}"),
            std::string::npos)
      << state;
  ASSERT_EQ(sway.message({kOurWindows, "fullscreen", "disable"}).status, kSuccess);
  const std::string lost =
      "ostiv23: display 0 (HEADLESS-1) is not covered: full screen was taken away (window "
      "1194x794, display 1200x800)\n";
  EXPECT_TRUE(says(app, lost));
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait(10s), kSuccess);
  EXPECT_EQ(app.err(), refused + back + lost);
}

// Another client full screen on the same output takes it away; given back to the first, the
// output shows the first program again.
TEST_F(SwayWindow, AnotherFullScreenClientTakesItAndItIsGivenBack) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  auto& sway = start_sway(1, {"output HEADLESS-1 mode 1200x800 position 0 0 scale 1.5"});
  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1200, 800), "first"));
  e2e::Process other(session().client({session().program("ostiv")}));
  EXPECT_TRUE(shows(0, snapshot("ostiv", 1200, 800), "other"));
  EXPECT_TRUE(
      says(app(), "ostiv23: display 0 (HEADLESS-1) is not covered: full screen was taken away"));
  other.signal(SIGTERM);
  EXPECT_EQ(other.wait(10s), kSuccess) << other.err();
  EXPECT_EQ(other.err(), "");
  const std::string first = "[pid=" + std::to_string(app().pid()) + "]";
  ASSERT_EQ(sway.message({first, "fullscreen", "enable"}).status, kSuccess);
  EXPECT_TRUE(
      says(app(), "ostiv23: display 0 (HEADLESS-1) is covered again: full screen, 1200x800\n"));
  EXPECT_TRUE(shows(0, snapshot("ostiv23", 1200, 800), "given-back"));
  app().signal(SIGTERM);
  EXPECT_EQ(app().wait(10s), kSuccess);
}

// sway inside sway: a close request (swaymsg kill) ends a run as asked, with 0 and nothing
// printed; the compositor killed under the next run ends it with 1 and one line.
TEST_F(SwayWindow, CloseRequestEndsWithZeroAndTheCompositorKilledWithOne) {
  WAYLAND_E2E_NEED(kSway, kSwaymsg, kSetpriv);
  start_sway(1, {"output HEADLESS-1 mode 1024x768 position 0 0 scale 1", "default_border none"});
  auto& inner = start_nested_sway(1, {});
  std::string listing;
  const bool placed = e2e::wait_until(
      [&] {
        listing =
            e2e::run(session().client({session().program("ostiv23"), "--list-displays"}), 20s).out;
        return listing.find("0  WL-1  1024x768") != std::string::npos;
      },
      20s);
  ASSERT_TRUE(placed) << listing;

  start("ostiv23");
  ASSERT_TRUE(shows(0, snapshot("ostiv23", 1024, 768), "before-close"));
  ASSERT_EQ(inner.message({kOurWindows, "kill"}).status, kSuccess);
  EXPECT_EQ(app().wait(20s), kSuccess) << app().err();
  EXPECT_EQ(app().err(), "");

  start("ostiv");
  ASSERT_TRUE(shows(0, snapshot("ostiv", 1024, 768), "before-kill"));
  session().signal_compositor(SIGKILL);
  EXPECT_EQ(app().wait(20s), (e2e::ExitStatus{true, 1})) << app().err();
  EXPECT_EQ(app().err(),
            "ostiv: lost the connection to the Wayland compositor (it ended or was killed); the "
            "test ends\n");
}

}  // namespace
}  // namespace wayland_e2e
