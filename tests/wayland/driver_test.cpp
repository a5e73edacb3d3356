// The choice of backend on Linux: Wayland first when WAYLAND_DISPLAY is set, X11 (through SDL)
// when Wayland cannot start, and SDL_VIDEODRIVER or OSTIV_BACKEND over both. The listing tells
// the backends apart: the compositor's output and the X server's screen differ in size.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "xvfb.h"

namespace wayland_e2e {
namespace {

using namespace std::chrono_literals;

class DriverChoice : public WaylandTest {
 protected:
  // --list-displays as the compositor's client, with DISPLAY on the Xvfb and `env` set.
  e2e::RunResult listing(const e2e::Xvfb& x, std::map<std::string, std::string> env) {
    e2e::ProcessOptions o = session().client({session().program("ostiv23"), "--list-displays"});
    std::erase(o.unset_env, "DISPLAY");
    o.set_env["DISPLAY"] = x.display();
    for (const auto& [k, v] : env) {
      std::erase(o.unset_env, k);
      o.set_env[k] = v;
    }
    return e2e::run(o, 30s);
  }
};

TEST_F(DriverChoice, WaylandFirstThenX11ThenWhatTheUserNames) {
  WAYLAND_E2E_NEED(kWeston, kSetpriv, e2e::kXvfb);
  start_weston(800, 600);
  const e2e::Xvfb x(1024, 768);
  const e2e::ExitStatus ok{true, 0};

  const auto wayland = listing(x, {});
  EXPECT_EQ(wayland.status, ok) << wayland.err;
  EXPECT_NE(wayland.out.find("800x600  60 Hz  scale 1"), std::string::npos) << wayland.out;

  const auto fallback = listing(x, {{"WAYLAND_DISPLAY", "no-such-compositor"}});
  EXPECT_EQ(fallback.status, ok) << fallback.err;
  // The X server's screen, not the compositor's output.
  EXPECT_NE(fallback.out.find("1024x768"), std::string::npos) << fallback.out;
  EXPECT_EQ(fallback.out.find("800x600"), std::string::npos) << fallback.out;

  const auto x11 = listing(x, {{"SDL_VIDEODRIVER", "x11"}});
  EXPECT_EQ(x11.status, ok) << x11.err;
  EXPECT_NE(x11.out.find("1024x768"), std::string::npos) << x11.out;

  // No compositor and no X server: one line naming why each failed, status 1.
  e2e::ProcessOptions alone = session().client({session().program("ostiv23")});
  alone.set_env["WAYLAND_DISPLAY"] = "none-here";
  const auto nothing = e2e::run(alone, 30s);
  EXPECT_EQ(nothing.status, (e2e::ExitStatus{true, 1})) << nothing.err;
  EXPECT_EQ(std::count(nothing.err.begin(), nothing.err.end(), '\n'), 1) << nothing.err;
  EXPECT_NE(nothing.err.find("Wayland compositor none-here"), std::string::npos) << nothing.err;

  const auto named = listing(x, {{"OSTIV_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "none-here"}});
  EXPECT_EQ(named.status, (e2e::ExitStatus{true, 1})) << named.out;
  EXPECT_EQ(std::count(named.err.begin(), named.err.end(), '\n'), 1) << named.err;
  EXPECT_NE(named.err.find("Wayland compositor none-here"), std::string::npos) << named.err;
}

}  // namespace
}  // namespace wayland_e2e
