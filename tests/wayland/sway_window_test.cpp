// The window's hold on its output on sway: a close request from the compositor ends the run with
// 0, the compositor killed under it with 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "fixture.h"
#include "wait.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;
const e2e::ExitStatus kSuccess{true, 0};

// Both editions' windows, by their app_id before and after it became their desktop file's id.
const std::string kOurWindows = R"([app_id="^(ostiv|org\.ostiv\.ostiv(23)?)$"])";

class SwayWindow : public WaylandTest {};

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
