// The full edition under a window manager (openbox, which keeps the EWMH full-screen state): full
// screen taken away and given back through _NET_WM_STATE requests, as a pager or a key binding
// sends them, each told in one line and in `state`, the screen covered again once it is back.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <string>

#include "app.h"
#include "control_client.h"
#include "environment.h"
#include "wait.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using runtime::RGB;

constexpr e2e::Tool kOpenbox{"openbox", "openbox"};

bool crosshair_shown(const runtime::Frame& f) {
  return f.at(0, f.height() - 1) == RGB(255, 0, 0) && f.at(f.width() - 1, 0) == RGB(255, 0, 0);
}

// An EWMH window manager names its check window on the root.
bool window_manager_up(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool up = XGetWindowProperty(d, DefaultRootWindow(d),
                                     XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                     XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                  count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return up;
}

// The request a pager sends: _NET_WM_STATE add (1) or remove (0) _NET_WM_STATE_FULLSCREEN.
void ask_full_screen(const std::string& display, unsigned long window, bool on) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[3] = 2;  // from a pager, as the user's own doing
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XCloseDisplay(d);
}

TEST(WindowManagerE2e, FullScreenTakenAwayAndGivenBack) {
  const std::string absent = e2e::missing_tools({e2e::kXvfb, e2e::kXdotool, kOpenbox});
  if (!absent.empty()) {
    if (e2e::in_ci()) FAIL() << absent;
    GTEST_SKIP() << absent;
  }
  if (!e2e::program_built("ostiv23")) GTEST_SKIP() << "ostiv23 not built";
  const e2e::Xvfb server(1024, 768);
  // A home of its own: no configuration of the machine's user.
  const auto home = e2e::output_dir() / "openbox-home";
  std::filesystem::create_directories(home);
  e2e::Process wm(
      {.argv = {"openbox"}, .set_env = {{"DISPLAY", server.display()}, {"HOME", home.string()}}});
  ASSERT_TRUE(e2e::wait_until([&] { return window_manager_up(server.display()); }, 20s))
      << wm.err();
  e2e::App app(
      server, e2e::program_path("ostiv23"),
      {.args = {"--control"}, .env = {}, .window_name = "OSTIV POSITION", .stdin_pipe = true});
  ASSERT_TRUE(app.wait_ready(crosshair_shown));
  const auto windows = app.input().search_visible("OSTIV POSITION");
  ASSERT_EQ(windows.size(), 1u);
  e2e::ControlClient rig(app.process());

  const std::string lost =
      "ostiv23: display 0 (screen) is not covered: full screen was taken away (window 1024x768, "
      "display 1024x768)\n";
  ask_full_screen(server.display(), windows.front(), false);
  ASSERT_TRUE(e2e::wait_until([&] { return app.err().find(lost) != std::string::npos; }, 20s))
      << app.err();
  EXPECT_NE(rig.send("state").find("\"full_screen\":false}"), std::string::npos);

  const std::string back = "ostiv23: display 0 (screen) is covered again: full screen, 1024x768\n";
  ask_full_screen(server.display(), windows.front(), true);
  ASSERT_TRUE(e2e::wait_until([&] { return app.err().find(back) != std::string::npos; }, 20s))
      << app.err();
  EXPECT_TRUE(app.eventually(crosshair_shown, "the first screen again"));
  EXPECT_NE(rig.send("state").find("\"full_screen\":true}"), std::string::npos);
  EXPECT_EQ(rig.send("quit"), "ok");
  EXPECT_EQ(app.wait_exit(20s), (e2e::ExitStatus{true, 0}));
  EXPECT_EQ(app.err(), lost + back);
}

}  // namespace
