// The full edition on an X server with no window manager (the test servers run none): the
// keyboard comes back when the client that held the focus goes, and a window another client
// kills or destroys, or the server ending, ends the program with one line and status 1.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "base/color.h"
#include "fixture.h"

namespace {

using e2e::App;
using e2e::ExitStatus;
using runtime::Frame;
using runtime::RGB;
using namespace std::chrono_literals;

bool crosshair_shown(const Frame& f) {
  return f.at(0, f.height() - 1) == RGB(255, 0, 0) && f.at(f.width() - 1, 0) == RGB(255, 0, 0);
}

unsigned long focused_window(const App& app) {
  return std::stoul(app.input().run({"getwindowfocus"}));
}

// A bare client, as a test rig's tools are: it takes the focus with revert-to-none, then its
// window goes, leaving the focus with nobody.
void take_focus_and_vanish(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 200, 200, 0, 0, 0);
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  for (XEvent e{}; e.type != MapNotify;) XNextEvent(d, &e);
  XSetInputFocus(d, w, RevertToNone, CurrentTime);
  XSync(d, False);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  EXPECT_EQ(focus, w) << "the bare client did not get the focus";
  XCloseDisplay(d);
}

class WindowLoss : public e2e::E2eTest {};

TEST_F(WindowLoss, TheKeyboardComesBackWhenTheFocusHolderEnds) {
  if (!e2e::program_built("ostiv23")) GTEST_SKIP() << "ostiv23 not built";
  for (const std::string holder : {"ostiv", "bare client"}) {
    SCOPED_TRACE("focus taken by " + holder);
    if (holder == "ostiv" && !e2e::program_built("ostiv")) continue;
    App& app = start(e2e::program_path("ostiv23"));
    ASSERT_TRUE(app.wait_ready(crosshair_shown));
    const unsigned long own = focused_window(app);
    if (holder == "ostiv") {
      e2e::Process other({{e2e::program_path("ostiv")},
                          {{"DISPLAY", server().display()}},
                          {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"},
                          {}});
      ASSERT_TRUE(e2e::wait_until([&] {
        return app.input().search_visible("OSTIV POSITION").size() == 2 &&
               focused_window(app) != own;
      })) << "ostiv never took the focus\n"
          << other.err();
      app.key("Escape");  // ends ostiv, which holds the focus
      const auto ended = other.wait(20s);
      ASSERT_TRUE(ended.has_value()) << "ostiv did not end on Esc";
      EXPECT_EQ(*ended, (ExitStatus{true, 0})) << other.err();
      ASSERT_TRUE(app.process().running()) << "Esc for ostiv reached ostiv23 too";
    } else {
      take_focus_and_vanish(server().display());
    }
    app.key("Escape");
    const auto status = app.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "ostiv23 got no key after the focus holder ended";
    EXPECT_EQ(*status, (ExitStatus{true, 0})) << app.err();
  }
}

TEST_F(WindowLoss, AWindowKilledOrDestroyedByAnotherClientEndsTheProgramInOneLine) {
  if (!e2e::program_built("ostiv23")) GTEST_SKIP() << "ostiv23 not built";
  for (const std::string how : {"windowkill", "windowclose"}) {
    SCOPED_TRACE(how);
    App& app = start(e2e::program_path("ostiv23"));
    ASSERT_TRUE(app.wait_ready(crosshair_shown));
    const auto windows = app.input().search_visible("OSTIV POSITION");
    ASSERT_EQ(windows.size(), 1u);
    // At rest: nothing the program draws or is sent makes it notice.
    app.input().run({how, std::to_string(windows.front())});
    const auto status = app.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "still running after " << how;
    EXPECT_EQ(*status, (ExitStatus{true, 1})) << app.err();
    std::string own;
    for (std::size_t at = 0; at < app.err().size();) {
      const std::size_t end = app.err().find('\n', at);
      const std::string line = app.err().substr(at, end - at);
      if (line.rfind("ostiv23: ", 0) == 0 || line.rfind("X ", 0) == 0 || line.rfind("  ", 0) == 0)
        own += line + "\n";
      at = end == std::string::npos ? app.err().size() : end + 1;
    }
    EXPECT_EQ(std::count(own.begin(), own.end(), '\n'), 1) << "not one line:\n" << app.err();
    EXPECT_EQ(own.rfind("ostiv23: ", 0), 0u) << app.err();
  }
}

// The X server ending under the program (killed, as a crashed or stopped session's is) is a lost
// display connection: status 1 and one line, never the status of a close request.
TEST_F(WindowLoss, TheServerEndingEndsTheProgramWithStatusOneInOneLine) {
  if (!e2e::program_built("ostiv23")) GTEST_SKIP() << "ostiv23 not built";
  auto server = std::make_unique<e2e::Xvfb>(800, 600);
  e2e::Process app({.argv = {e2e::program_path("ostiv23")},
                    .set_env = {{"DISPLAY", server->display()}},
                    .unset_env = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "OSTIV_BACKEND"}});
  {
    // The test's own connection goes first: Xlib would end this process as well.
    const e2e::XScreen screen(server->display());
    ASSERT_TRUE(e2e::wait_until([&] { return crosshair_shown(screen.grab()); }, 20s)) << app.err();
  }
  server.reset();
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value()) << "still running after the server ended";
  EXPECT_EQ(*status, (ExitStatus{true, 1})) << app.err();
  EXPECT_EQ(app.err(),
            "ostiv23: lost the connection to the X server (the window was killed, or the server "
            "ended)\n");
}

}  // namespace
